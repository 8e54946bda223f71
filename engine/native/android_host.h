#pragma once
// The bridge inside an Android app. SDL's Android glue owns JNI_OnLoad (a second one would clash,
// and one inside a static archive is dropped by the linker), so the VM and the activity come from
// SDL: the VM is adopted with the activity's class loader, through which the bridge then finds
// the app's classes from any thread. Built only for Android (see CMakeLists.txt).
namespace engine {

// Call once on SDL's main thread, before the first bridge call. False when SDL holds no activity.
bool AdoptVmFromSdl();

}  // namespace engine
