#pragma once
// The Java VM the bridge talks to. On a phone it is the app's own VM, handed over once with
// Adopt (from JNI_OnLoad). On the desktop a host may embed one with Embed; without either there
// is no VM, and whatever needs one either skips its work or throws JavaError.
//
// The VM is a property of the process, not of a runtime: JNI allows one VM per process and it
// cannot be created again once destroyed, so it is never destroyed and outlives every runtime.
#include <jni.h>

#include <string>
#include <vector>

namespace engine {

struct JvmOptions {
  // libjvm to load. Defaults to the one of the JDK the build found. Only code sets it: a path
  // taken from a data file would let that file choose which native code the process runs.
  std::string libraryPath;
  std::vector<std::string> classPath;  // folders or jars
  std::vector<std::string> options;    // more -X / -D options; -Xrs is always given
};

class JavaVm {
 public:
  // Starts an embedded JVM, or adopts one the process already runs. Returns whether a VM is
  // available afterwards; a failure is logged at error level and is final for the process.
  // The JVM gets -Xrs: the host keeps its own signal handlers (SIGINT, SIGTERM, SIGQUIT).
  static bool Embed(const JvmOptions& options);
  static void Adopt(JavaVM* vm);
  // An app's own VM, with the class loader of its classes, taken from `appObject` (the activity).
  // A thread attached from native code finds only system classes through JNI's FindClass; with
  // this loader the bridge finds the activity's class, the callback interfaces and the proxy
  // handler from any thread. On Android the host passes what SDL holds (see AdoptFromSdl).
  static void AdoptApp(JavaVM* vm, JNIEnv* env, jobject appObject);
  // The loader handed over by AdoptApp (a global reference), or nullptr.
  static jobject AppClassLoader();
  static bool Available();
  static JavaVM* Get();

  // The calling thread's environment, attaching the thread (as a daemon, detached again when it
  // ends) if the VM does not know it yet. nullptr when there is no VM.
  static JNIEnv* Env();
  // As Env, but throws JavaError when there is no VM.
  static JNIEnv* RequireEnv();
};

}  // namespace engine
