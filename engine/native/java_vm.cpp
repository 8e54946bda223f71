/*
 * Keeps one process-wide VM pointer and hands out a JNIEnv for whichever thread asks. The pointer
 * is set by Embed, which loads the JVM library and starts or finds a VM, or by Adopt and AdoptApp,
 * which are given one. Until one of them has run, Env returns nullptr and RequireEnv throws. Env
 * attaches a thread on first need, and a thread-local object detaches it when the thread ends.
 * AdoptApp also stores the class loader that class lookups use later.
 */
#include "engine/native/java_vm.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>

#include "engine/log/log.h"
#include "engine/native/java_object.h"

#ifndef KESTRUM_DEFAULT_JVM_LIBRARY
#define KESTRUM_DEFAULT_JVM_LIBRARY "libjvm.so"
#endif

namespace engine {
namespace {

std::atomic<JavaVM*> g_vm{nullptr};
std::atomic<jobject> g_appLoader{nullptr};  // global reference, kept for the process's life
std::mutex g_embedMutex;                    // Embed runs once at a time
bool g_embedFailed = false;  // under g_embedMutex; a JVM that failed to start cannot be retried

// Detaches a thread that Env attached, when the thread ends.
struct ThreadAttachment {
  // Stays null on threads the VM already knew, such as Java's own, so those are not detached from
  // here.
  JavaVM* vm = nullptr;
  ~ThreadAttachment() {
    if (vm) vm->DetachCurrentThread();
  }
};
thread_local ThreadAttachment t_attachment;

using CreateJavaVmFn = jint (*)(JavaVM**, void**, void*);
using GetCreatedJavaVmsFn = jint (*)(JavaVM**, jsize, jsize*);

}  // namespace

bool JavaVm::Embed(const JvmOptions& options) {
  std::lock_guard lock(g_embedMutex);
  if (g_vm.load()) return true;
  if (g_embedFailed) return false;

  const std::string library = options.libraryPath.empty() ? KESTRUM_DEFAULT_JVM_LIBRARY : options.libraryPath;
  // Kept open for the life of the process, like the VM it holds.
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (!handle) {
    const char* why = dlerror();
    Log::Error("Java VM: cannot load " + library + ": " + (why ? why : "unknown error"));
    g_embedFailed = true;
    return false;
  }
  auto create = reinterpret_cast<CreateJavaVmFn>(dlsym(handle, "JNI_CreateJavaVM"));
  auto created = reinterpret_cast<GetCreatedJavaVmsFn>(dlsym(handle, "JNI_GetCreatedJavaVMs"));
  if (!create || !created) {
    Log::Error("Java VM: " + library + " has no JNI_CreateJavaVM");
    g_embedFailed = true;
    return false;
  }

  // A process can hold only one VM, so a running one is taken over; the class path and options
  // then have no effect.
  JavaVM* existing = nullptr;
  jsize count = 0;
  if (created(&existing, 1, &count) == JNI_OK && count > 0) {
    g_vm.store(existing);
    return true;
  }

  std::vector<std::string> strings = {"-Xrs"};
  if (!options.classPath.empty()) {
    std::string path = "-Djava.class.path=";
    // Folders "a.jar" and "b" give -Djava.class.path=a.jar:b.
    for (size_t i = 0; i < options.classPath.size(); ++i) path += (i ? ":" : "") + options.classPath[i];
    strings.push_back(std::move(path));
  }
  strings.insert(strings.end(), options.options.begin(), options.options.end());
  std::vector<JavaVMOption> vmOptions(strings.size());
  // These pointers look into `strings`, which must stay unchanged until JNI_CreateJavaVM returns.
  for (size_t i = 0; i < strings.size(); ++i) vmOptions[i].optionString = strings[i].data();

  JavaVMInitArgs args{};
  args.version = JNI_VERSION_1_8;
  args.nOptions = static_cast<jint>(vmOptions.size());
  args.options = vmOptions.data();
  // An option the JVM does not know makes creation fail, and that failure is final.
  args.ignoreUnrecognized = JNI_FALSE;
  JavaVM* vm = nullptr;
  JNIEnv* env = nullptr;
  // Creation attaches the calling thread itself. t_attachment is left unset, so that thread is not
  // detached when it ends.
  const jint rc = create(&vm, reinterpret_cast<void**>(&env), &args);
  if (rc != JNI_OK || !vm) {
    Log::Error("Java VM: JNI_CreateJavaVM failed with code " + std::to_string(rc) + " (options: " + [&] {
      std::string all;
      for (const auto& s : strings) all += (all.empty() ? "" : " ") + s;
      return all;
    }() + ")");
    g_embedFailed = true;
    return false;
  }
  g_vm.store(vm);
  return true;
}

void JavaVm::Adopt(JavaVM* vm) {
  g_vm.store(vm);
}

void JavaVm::AdoptApp(JavaVM* vm, JNIEnv* env, jobject appObject) {
  g_vm.store(vm);
  // The VM is already stored here, so a missing env or object costs only the class loader.
  if (!env || !appObject) return;
  jclass cls = env->GetObjectClass(appObject);
  jclass classClass = env->FindClass("java/lang/Class");
  jmethodID getLoader =
      classClass ? env->GetMethodID(classClass, "getClassLoader", "()Ljava/lang/ClassLoader;") : nullptr;
  jobject loader = getLoader ? env->CallObjectMethod(cls, getLoader) : nullptr;
  // getClassLoader gives null for classes of the bootstrap loader, so null is handled like an
  // exception.
  if (env->ExceptionCheck() || !loader) {
    env->ExceptionClear();
    Log::Warning("Java VM: the app object has no class loader; app classes are found by FindClass only");
  } else {
    jobject global = env->NewGlobalRef(loader);
    if (jobject old = g_appLoader.exchange(global)) env->DeleteGlobalRef(old);
  }
  if (loader) env->DeleteLocalRef(loader);
  if (classClass) env->DeleteLocalRef(classClass);
  env->DeleteLocalRef(cls);
}

jobject JavaVm::AppClassLoader() {
  return g_appLoader.load();
}

bool JavaVm::Available() {
  return g_vm.load() != nullptr;
}

JavaVM* JavaVm::Get() {
  return g_vm.load();
}

JNIEnv* JavaVm::Env() {
  JavaVM* vm = g_vm.load();
  if (!vm) return nullptr;
  JNIEnv* env = nullptr;
  const jint rc = vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_8);
  if (rc == JNI_OK) return env;
  // Only a detached thread can be helped by attaching; an unsupported JNI version, for one,
  // cannot.
  if (rc != JNI_EDETACHED) return nullptr;
  if (vm->AttachCurrentThreadAsDaemon(reinterpret_cast<void**>(&env), nullptr) != JNI_OK) return nullptr;
  t_attachment.vm = vm;
  return env;
}

JNIEnv* JavaVm::RequireEnv() {
  JNIEnv* env = Env();
  // Env also returns nullptr when a VM exists but refuses the thread, hence the two messages.
  if (!env) throw JavaError(Available() ? "Java VM: cannot attach this thread" : "no Java VM");
  return env;
}

}  // namespace engine
