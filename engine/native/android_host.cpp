/*
 * Takes the Java environment and activity from SDL and hands them to JavaVm::AdoptApp, logging and
 * returning false if a piece is missing.
 */
#include "engine/native/android_host.h"

#include <SDL_system.h>

#include "engine/log/log.h"
#include "engine/native/java_vm.h"

namespace engine {

bool AdoptVmFromSdl() {
  auto* env = static_cast<JNIEnv*>(SDL_AndroidGetJNIEnv());
  auto activity = static_cast<jobject>(SDL_AndroidGetActivity());  // a local reference
  if (!env || !activity) {
    Log::Error("Java VM: SDL holds no activity; the native bridge stays without a VM");
    return false;
  }
  JavaVM* vm = nullptr;
  if (env->GetJavaVM(&vm) != JNI_OK || !vm) {
    env->DeleteLocalRef(activity);
    Log::Error("Java VM: the activity's environment has no VM");
    return false;
  }
  JavaVm::AdoptApp(vm, env, activity);
  // Deleted by hand, as a local reference otherwise lasts until native code returns to Java.
  env->DeleteLocalRef(activity);
  return true;
}

}  // namespace engine
