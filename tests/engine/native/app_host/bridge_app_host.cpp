// The native side of the app-host test: the bridge as an app's shared library. The VM and the
// app's class loader are handed over the way the Android host does it, then every call is made from
// a thread this library started and attached itself, whose JNI FindClass sees system classes only.
#include <jni.h>

#include <exception>
#include <string>
#include <thread>

#include "engine/native/java_class.h"
#include "engine/native/java_proxy.h"
#include "engine/native/java_vm.h"

namespace {

class EchoCallback final : public engine::JavaProxy {
 public:
  EchoCallback() : JavaProxy("kestrum.app.Callback") {}
  ~EchoCallback() override { Detach(); }

  engine::JavaValue Invoke(std::string_view method, std::span<const engine::JavaValue> args) override {
    if (method != "onResult") return {};
    return args[0].AsString() + ":" + std::to_string(args[1].AsInt());
  }
};

std::string CallFromOwnThread() {
  std::string answer;
  std::thread worker([&answer] {
    try {
      const engine::JavaClass ads = engine::JavaClass::Find("kestrum.app.Ads");
      const auto twice = ads.CallStatic<int32_t>("twice", int32_t{21});
      if (twice != 42) {
        answer = "twice(21) answered " + std::to_string(twice);
        return;
      }
      EchoCallback callback;
      const auto echoed = ads.CallStatic<std::string>("callBack", callback.JavaInstance(), std::string("ad"));
      answer = echoed == "ad:7" ? "ok" : "the callback answered " + echoed;
    } catch (const std::exception& e) {
      answer = e.what();
    }
  });
  worker.join();
  return answer;
}

}  // namespace

extern "C" JNIEXPORT jstring JNICALL Java_kestrum_app_Host_runNative(JNIEnv* env, jclass, jobject activity) {
  JavaVM* vm = nullptr;
  if (env->GetJavaVM(&vm) != JNI_OK) return env->NewStringUTF("no VM");
  engine::JavaVm::AdoptApp(vm, env, activity);
  return env->NewStringUTF(CallFromOwnThread().c_str());
}
