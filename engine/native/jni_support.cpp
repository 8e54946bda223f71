/*
 * Calls public Java methods and reads public static fields by name, with C++ values for arguments
 * and results. CallMethod asks the method cache first and on a miss picks an overload through
 * reflection; it then converts the arguments, makes the call and converts the result back. The
 * classes and method ids this takes sit in one table, which Cached builds on first use and which
 * is read-only afterwards. Java exceptions are cleared and rethrown as JavaError by
 * ThrowIfPending, since most JNI functions must not run while one is pending. Local references are
 * mostly released by LocalFrame, so a throw in between does not leak them.
 */
#include "engine/native/jni_support.h"

#include <deque>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "engine/native/java_vm.h"

namespace engine::jni {
namespace {

constexpr jint kStatic = 0x0008;  // java.lang.reflect.Modifier.STATIC

// Reflection getters, checked like every call into Java: a pending exception must never meet
// the next JNI call (and -Xcheck:jni reports each one that does).
jobject CallObject(JNIEnv* env, jobject target, jmethodID method) {
  // The result is a local reference; the caller deletes it or lets its LocalFrame do so.
  jobject out = env->CallObjectMethod(target, method);
  ThrowIfPending(env, "reflection");
  return out;
}
jint CallInt(JNIEnv* env, jobject target, jmethodID method) {
  const jint out = env->CallIntMethod(target, method);
  ThrowIfPending(env, "reflection");
  return out;
}
bool CallBool(JNIEnv* env, jobject target, jmethodID method) {
  const jboolean out = env->CallBooleanMethod(target, method);
  ThrowIfPending(env, "reflection");
  return out != JNI_FALSE;
}

// Returns a global reference, because a local one ends with the native frame or thread that made
// it, while the table is shared by all threads. It also keeps the class loaded, and with it the
// method ids taken from it.
jclass GlobalClass(JNIEnv* env, const char* name) {
  jclass local = env->FindClass(name);
  ThrowIfPending(env, std::string("looking up ") + name);
  auto global = static_cast<jclass>(env->NewGlobalRef(local));
  env->DeleteLocalRef(local);
  return global;
}

// A missing method leaves NoSuchMethodError pending and becomes a JavaError here, so a returned id
// is usable. Constructors are looked up under the name "<init>" with a void result.
jmethodID Method(JNIEnv* env, jclass cls, const char* name, const char* signature, bool isStatic = false) {
  jmethodID id =
      isStatic ? env->GetStaticMethodID(cls, name, signature) : env->GetMethodID(cls, name, signature);
  ThrowIfPending(env, std::string("looking up method ") + name);
  return id;
}

// Used for the TYPE fields, among others: Integer.TYPE is the class object of the primitive int,
// which FindClass has no name for. The value comes back as a global reference, for the same reason
// as in GlobalClass.
jobject StaticObject(JNIEnv* env, const char* className, const char* field, const char* signature) {
  jclass cls = env->FindClass(className);
  ThrowIfPending(env, std::string("looking up ") + className);
  jfieldID id = env->GetStaticFieldID(cls, field, signature);
  ThrowIfPending(env, std::string("looking up field ") + field);
  jobject local = env->GetStaticObjectField(cls, id);
  jobject global = env->NewGlobalRef(local);
  env->DeleteLocalRef(local);
  env->DeleteLocalRef(cls);
  return global;
}

// Runs while Cached holds its mutex, which is not recursive. Nothing called from here may call
// Cached, so helpers such as GetString, NewString and ClassName are off limits.
Classes MakeClasses(JNIEnv* env) {
  LocalFrame frame(env);
  Classes c{};
  c.object = GlobalClass(env, "java/lang/Object");
  c.string = GlobalClass(env, "java/lang/String");
  c.boolean = GlobalClass(env, "java/lang/Boolean");
  c.integer = GlobalClass(env, "java/lang/Integer");
  c.longClass = GlobalClass(env, "java/lang/Long");
  c.classClass = GlobalClass(env, "java/lang/Class");
  c.method = GlobalClass(env, "java/lang/reflect/Method");
  c.field = GlobalClass(env, "java/lang/reflect/Field");
  c.runtimeException = GlobalClass(env, "java/lang/RuntimeException");
  c.proxy = GlobalClass(env, "java/lang/reflect/Proxy");
  c.booleanType = StaticObject(env, "java/lang/Boolean", "TYPE", "Ljava/lang/Class;");
  c.intType = StaticObject(env, "java/lang/Integer", "TYPE", "Ljava/lang/Class;");
  c.longType = StaticObject(env, "java/lang/Long", "TYPE", "Ljava/lang/Class;");
  c.voidType = StaticObject(env, "java/lang/Void", "TYPE", "Ljava/lang/Class;");
  c.byteType = StaticObject(env, "java/lang/Byte", "TYPE", "Ljava/lang/Class;");
  c.shortType = StaticObject(env, "java/lang/Short", "TYPE", "Ljava/lang/Class;");
  c.charType = StaticObject(env, "java/lang/Character", "TYPE", "Ljava/lang/Class;");
  c.utf8 = StaticObject(env, "java/nio/charset/StandardCharsets", "UTF_8", "Ljava/nio/charset/Charset;");
  c.objectToString = Method(env, c.object, "toString", "()Ljava/lang/String;");
  c.classGetMethods = Method(env, c.classClass, "getMethods", "()[Ljava/lang/reflect/Method;");
  c.classGetField = Method(env, c.classClass, "getField", "(Ljava/lang/String;)Ljava/lang/reflect/Field;");
  c.classGetName = Method(env, c.classClass, "getName", "()Ljava/lang/String;");
  c.classIsPrimitive = Method(env, c.classClass, "isPrimitive", "()Z");
  c.classIsInterface = Method(env, c.classClass, "isInterface", "()Z");
  c.classGetClassLoader = Method(env, c.classClass, "getClassLoader", "()Ljava/lang/ClassLoader;");
  c.classForName = Method(env, c.classClass, "forName",
                          "(Ljava/lang/String;ZLjava/lang/ClassLoader;)Ljava/lang/Class;", true);
  c.methodGetName = Method(env, c.method, "getName", "()Ljava/lang/String;");
  c.methodGetParameterTypes = Method(env, c.method, "getParameterTypes", "()[Ljava/lang/Class;");
  c.methodGetReturnType = Method(env, c.method, "getReturnType", "()Ljava/lang/Class;");
  c.methodGetModifiers = Method(env, c.method, "getModifiers", "()I");
  c.fieldGetType = Method(env, c.field, "getType", "()Ljava/lang/Class;");
  c.fieldGetModifiers = Method(env, c.field, "getModifiers", "()I");
  c.booleanValueOf = Method(env, c.boolean, "valueOf", "(Z)Ljava/lang/Boolean;", true);
  c.booleanValue = Method(env, c.boolean, "booleanValue", "()Z");
  c.integerValueOf = Method(env, c.integer, "valueOf", "(I)Ljava/lang/Integer;", true);
  c.intValue = Method(env, c.integer, "intValue", "()I");
  c.longValueOf = Method(env, c.longClass, "valueOf", "(J)Ljava/lang/Long;", true);
  c.longValue = Method(env, c.longClass, "longValue", "()J");
  c.stringFromBytes = Method(env, c.string, "<init>", "([BLjava/nio/charset/Charset;)V");
  c.stringGetBytes = Method(env, c.string, "getBytes", "(Ljava/nio/charset/Charset;)[B");
  c.proxyNewInstance =
      Method(env, c.proxy, "newProxyInstance",
             "(Ljava/lang/ClassLoader;[Ljava/lang/Class;Ljava/lang/reflect/InvocationHandler;)"
             "Ljava/lang/Object;",
             true);
  return c;
}

// What a parameter or result type is, as far as conversion goes.
enum class Kind { Void, Bool, Byte, Short, Char, Int, Long, Floating, Reference };

// Java counts void among the primitive types, so it gets past the first test. Primitive class
// objects are compared by identity with the table. What is left at the end is float and double.
Kind KindOf(JNIEnv* env, const Classes& c, jobject type) {
  if (!CallBool(env, type, c.classIsPrimitive)) return Kind::Reference;
  if (env->IsSameObject(type, c.voidType)) return Kind::Void;
  if (env->IsSameObject(type, c.booleanType)) return Kind::Bool;
  if (env->IsSameObject(type, c.intType)) return Kind::Int;
  if (env->IsSameObject(type, c.longType)) return Kind::Long;
  if (env->IsSameObject(type, c.byteType)) return Kind::Byte;
  if (env->IsSameObject(type, c.shortType)) return Kind::Short;
  if (env->IsSameObject(type, c.charType)) return Kind::Char;
  return Kind::Floating;
}

// How well `param` takes `arg`: 2 exactly, 1 through boxing or a supertype, -1 not at all.
int Fit(JNIEnv* env, const Classes& c, Kind kind, jclass param, const JavaValue& arg) {
  // An Int argument scores 2 for an int parameter, 1 for Integer, Number or Object, and -1 for
  // long, because nothing is widened. Parameters of type byte, short, char, float and double score
  // -1 for every argument type, so methods that have them are never chosen.
  const bool reference = kind == Kind::Reference;
  switch (arg.type()) {
    case JavaType::Null:
      return reference ? 1 : -1;
    case JavaType::Bool:
      return kind == Kind::Bool ? 2 : reference && env->IsAssignableFrom(c.boolean, param) ? 1 : -1;
    case JavaType::Int:
      return kind == Kind::Int ? 2 : reference && env->IsAssignableFrom(c.integer, param) ? 1 : -1;
    case JavaType::Long:
      return kind == Kind::Long ? 2 : reference && env->IsAssignableFrom(c.longClass, param) ? 1 : -1;
    case JavaType::String:
      if (!reference || !env->IsAssignableFrom(c.string, param)) return -1;
      return env->IsSameObject(param, c.string) ? 2 : 1;
    case JavaType::Object: {
      // An object counts as exact only if its runtime class is the parameter type itself; a
      // subclass or an implementation of an interface scores 1.
      if (!reference) return -1;
      jobject object = std::get<JavaObject>(arg.storage()).get();
      if (!env->IsInstanceOf(object, param)) return -1;
      jclass own = env->GetObjectClass(object);
      const bool exact = env->IsSameObject(own, param);
      env->DeleteLocalRef(own);
      return exact ? 2 : 1;
    }
  }
  return -1;
}

// The outcome of overload resolution, with all that Invoke needs to make the call without
// reflection. A null id, with the score still at -1, means nothing matched.
struct Resolved {
  jmethodID id = nullptr;
  Kind result = Kind::Void;
  std::vector<Kind> params;
  int score = -1;
};

// Builds the text for error messages. The types listed are those of the values passed, not the
// parameters of a Java method, so the message shows what the caller asked for.
std::string Describe(std::string_view owner, std::string_view name, std::span<const JavaValue> args) {
  std::string text = std::string(owner) + "." + std::string(name) + "(";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) text += ", ";
    text += JavaTypeName(args[i].type());
  }
  return text + ")";
}

Resolved Resolve(JNIEnv* env, const Classes& c, jclass cls, bool isStatic, std::string_view name,
                 std::span<const JavaValue> args, std::string_view owner) {
  // getMethods lists the public methods, inherited ones included. The loop keeps the one with the
  // highest total fit among those that agree in name, staticness and number of parameters.
  auto methods = static_cast<jobjectArray>(CallObject(env, cls, c.classGetMethods));
  Resolved best;
  std::vector<Kind> kinds;
  const jsize count = env->GetArrayLength(methods);
  for (jsize i = 0; i < count; ++i) {
    // One frame per method: every `continue` below drops the references made in this round, so a
    // class with hundreds of methods does not fill the local reference table.
    LocalFrame frame(env, 16);
    jobject method = env->GetObjectArrayElement(methods, i);
    ThrowIfPending(env, "reflection");
    if (GetString(env, static_cast<jstring>(CallObject(env, method, c.methodGetName))) != name) continue;
    const bool methodStatic = (CallInt(env, method, c.methodGetModifiers) & kStatic) != 0;
    if (methodStatic != isStatic) continue;
    auto params = static_cast<jobjectArray>(CallObject(env, method, c.methodGetParameterTypes));
    // A varargs method counts here with its array as a single parameter.
    if (env->GetArrayLength(params) != static_cast<jsize>(args.size())) continue;
    int score = 0;
    kinds.clear();
    for (size_t p = 0; p < args.size() && score >= 0; ++p) {
      auto param = static_cast<jclass>(env->GetObjectArrayElement(params, static_cast<jsize>(p)));
      ThrowIfPending(env, "reflection");
      const Kind kind = KindOf(env, c, param);
      const int fit = Fit(env, c, kind, param, args[p]);
      // One argument that does not fit rejects the method and ends the loop. For an Int and a
      // String, f(int, String) scores 4, f(Object, String) scores 3 and f(long, String) is
      // rejected.
      score = fit < 0 ? -1 : score + fit;
      kinds.push_back(kind);
      env->DeleteLocalRef(param);
    }
    // The best score starts at -1, so a rejected method is dropped here while one without
    // parameters, scoring 0, is accepted. On a tie the method met first stays.
    if (score <= best.score) continue;
    // The id outlives the reflected Method object, whose local reference goes with this frame; it
    // stays valid while the class is loaded.
    best.id = env->FromReflectedMethod(method);
    best.result = KindOf(env, c, CallObject(env, method, c.methodGetReturnType));
    best.params = kinds;
    best.score = score;
  }
  env->DeleteLocalRef(methods);
  if (!best.id)
    throw JavaError("no public " + std::string(isStatic ? "static " : "") + "method " +
                    Describe(owner, name, args));
  // Tested on the winner only, so a call whose best match returns float or double fails instead of
  // falling back to a weaker overload.
  if (best.result == Kind::Floating)
    throw JavaError(Describe(owner, name, args) +
                    " returns a floating-point value, which the bridge does not take");
  return best;
}

// Resolving walks every public method of the class through reflection: microseconds on a small
// class, tens of them on an activity with hundreds of methods, for every call. A call site asks
// the same question each time (this class, this name, these argument kinds), so the answer is
// kept. An object argument's own class takes part in the question, since it decides which
// overloads accept it. The classes are held by global references, which keeps the method ids valid.
class MethodCache {
 public:
  // The method resolved earlier for this call, or nullptr.
  const Resolved* Find(JNIEnv* env, jclass cls, bool isStatic, std::string_view name,
                       std::span<const JavaValue> args, std::string& key) {
    // The key is the name, a mark for static or instance, and one character per argument type; a
    // static "get" with two arguments gives "get|s" plus two characters. The class is not part of
    // it and is compared entry by entry. The key is filled in on a miss too, so the caller can
    // pass it on to Add.
    key.assign(name);
    key += isStatic ? "|s" : "|i";
    for (const JavaValue& arg : args) key += static_cast<char>('0' + static_cast<int>(arg.type()));
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end()) return nullptr;
    // The returned pointer is used after the lock is released. That works because entries are
    // never changed or removed, and neither a growing deque nor a rehash of the map moves them.
    for (const Entry& entry : it->second)
      if (Matches(env, entry, cls, args)) return &entry.method;
    return nullptr;
  }

  void Add(JNIEnv* env, std::string key, jclass cls, std::span<const JavaValue> args, const Resolved& m) {
    std::lock_guard lock(mutex_);
    // A bound against a caller that makes classes on the fly; real call sites are a few dozen.
    if (size_ >= kMaxEntries) return;
    // Once the cache is full, calls still work but resolve their method anew each time.
    auto& list = entries_[std::move(key)];
    for (const Entry& entry : list)
      if (Matches(env, entry, cls, args)) return;  // another thread resolved it meanwhile
    Entry entry;
    entry.cls = static_cast<jclass>(env->NewGlobalRef(cls));
    for (const JavaValue& arg : args) {
      jclass own = nullptr;
      if (arg.type() == JavaType::Object) {
        // The runtime class is recorded, not a declared type: the same call with an object of
        // another class gets its own entry, as it may select another overload.
        jclass local = env->GetObjectClass(std::get<JavaObject>(arg.storage()).get());
        own = static_cast<jclass>(env->NewGlobalRef(local));
        env->DeleteLocalRef(local);
      }
      entry.argClasses.push_back(own);
    }
    entry.method = m;
    list.push_back(std::move(entry));
    ++size_;
  }

 private:
  static constexpr size_t kMaxEntries = 4096;
  struct Entry {
    jclass cls = nullptr;            // global reference
    std::vector<jclass> argClasses;  // global references, null for non-object arguments
    Resolved method;
  };

  // Compares only entries stored under the same key as the call, so the number and types of the
  // arguments already agree and std::get cannot meet a different type. Classes are compared with
  // IsSameObject because two references to one class may differ as pointers.
  static bool Matches(JNIEnv* env, const Entry& entry, jclass cls, std::span<const JavaValue> args) {
    if (!env->IsSameObject(entry.cls, cls)) return false;
    for (size_t i = 0; i < args.size(); ++i) {
      if (!entry.argClasses[i]) continue;
      jclass own = env->GetObjectClass(std::get<JavaObject>(args[i].storage()).get());
      const bool same = env->IsSameObject(own, entry.argClasses[i]);
      env->DeleteLocalRef(own);
      if (!same) return false;
    }
    return true;
  }

  std::mutex mutex_;
  // By name, kind and argument types. A deque, so the entry a caller got stays put while others add.
  std::unordered_map<std::string, std::deque<Entry>> entries_;
  size_t size_ = 0;
};

MethodCache& Methods() {
  // The entries hold plain handles, so destroying the cache at process exit makes no JNI call.
  static MethodCache cache;  // with the VM, for the process's life
  return cache;
}

JavaValue Invoke(JNIEnv* env, jobject target, bool isStatic, const Resolved& m,
                 std::span<const JavaValue> args) {
  // The parameter kinds recorded by Resolve decide which member of each jvalue is filled. Setting
  // the wrong one would hand Java a misread value, since JNI does not convert arguments.
  std::vector<jvalue> values(args.size());
  for (size_t i = 0; i < args.size(); ++i) {
    switch (m.params[i]) {
      case Kind::Bool:
        values[i].z = args[i].AsBool() ? JNI_TRUE : JNI_FALSE;
        break;
      case Kind::Int:
        values[i].i = args[i].AsInt();
        break;
      case Kind::Long:
        values[i].j = args[i].AsLong();
        break;
      // Only reference parameters get here, as Fit turns down the remaining primitives. The boxed
      // values are local references that live in CallMethod's frame until the call is over.
      default:
        values[i].l = Box(env, args[i]);
        break;
    }
  }
  const jvalue* v = values.data();
  // Meaningful for static calls only, where the target is the class itself.
  auto cls = static_cast<jclass>(target);
  JavaValue result;
  switch (m.result) {
    case Kind::Void:
      isStatic ? env->CallStaticVoidMethodA(cls, m.id, v) : env->CallVoidMethodA(target, m.id, v);
      break;
    case Kind::Bool:
      result = (isStatic ? env->CallStaticBooleanMethodA(cls, m.id, v)
                         : env->CallBooleanMethodA(target, m.id, v)) != 0;
      break;
    case Kind::Byte:
      // Byte, short and char results all widen to a 32-bit integer. A byte with all bits set
      // arrives as -1, while char is unsigned, so 'A' arrives as 65 and the largest char as 65535.
      result = static_cast<int32_t>(isStatic ? env->CallStaticByteMethodA(cls, m.id, v)
                                             : env->CallByteMethodA(target, m.id, v));
      break;
    case Kind::Short:
      result = static_cast<int32_t>(isStatic ? env->CallStaticShortMethodA(cls, m.id, v)
                                             : env->CallShortMethodA(target, m.id, v));
      break;
    case Kind::Char:
      result = static_cast<int32_t>(isStatic ? env->CallStaticCharMethodA(cls, m.id, v)
                                             : env->CallCharMethodA(target, m.id, v));
      break;
    case Kind::Int:
      result = static_cast<int32_t>(isStatic ? env->CallStaticIntMethodA(cls, m.id, v)
                                             : env->CallIntMethodA(target, m.id, v));
      break;
    case Kind::Long:
      result = static_cast<int64_t>(isStatic ? env->CallStaticLongMethodA(cls, m.id, v)
                                             : env->CallLongMethodA(target, m.id, v));
      break;
    case Kind::Reference: {
      jobject object =
          isStatic ? env->CallStaticObjectMethodA(cls, m.id, v) : env->CallObjectMethodA(target, m.id, v);
      // Converting a reference makes further JNI calls, which are not allowed with an exception
      // pending. CallMethod looks at the exception afterwards and discards the result.
      if (!env->ExceptionCheck()) result = FromReference(env, object);
      break;
    }
    case Kind::Floating:
      break;  // refused by Resolve
  }
  return result;
}

}  // namespace

LocalFrame::LocalFrame(JNIEnv* env, jint capacity) : env_(env) {
  // A failed push leaves an OutOfMemoryError pending, which is cleared before throwing. As the
  // constructor then never completes, the destructor does not run and no frame is popped that was
  // not pushed.
  if (env_->PushLocalFrame(capacity) != JNI_OK) {
    env_->ExceptionClear();
    throw JavaError("out of Java local references");
  }
}

LocalFrame::~LocalFrame() {
  // Frees every local reference made since the constructor, so none of them may be used after this
  // scope. Popping a frame is permitted even while an exception is pending.
  env_->PopLocalFrame(nullptr);
}

void ThrowIfPending(JNIEnv* env, std::string_view what) {
  if (!env->ExceptionCheck()) return;
  jthrowable error = env->ExceptionOccurred();
  // Cleared before anything else, because asking the throwable for its text takes JNI calls of its
  // own. The reference in `error` remains valid.
  env->ExceptionClear();
  std::string text = "a Java exception";
  // toString of the throwable itself may throw; then the plain text above stands.
  jclass throwable = env->GetObjectClass(error);
  // The method is looked up here and the text read with GetStringUTFChars, not through Cached and
  // GetString: this function also runs while Cached is building its table, where asking for that
  // table would deadlock.
  jmethodID toString = env->GetMethodID(throwable, "toString", "()Ljava/lang/String;");
  if (toString) {
    auto s = static_cast<jstring>(env->CallObjectMethod(error, toString));
    if (!env->ExceptionCheck() && s) {
      const jsize length = env->GetStringUTFLength(s);
      const char* chars = env->GetStringUTFChars(s, nullptr);
      if (chars) {
        text.assign(chars, static_cast<size_t>(length));
        env->ReleaseStringUTFChars(s, chars);
      }
    }
    env->ExceptionClear();
    if (s) env->DeleteLocalRef(s);
  }
  // Covers the case where looking up toString failed, which leaves its own exception behind.
  env->ExceptionClear();
  env->DeleteLocalRef(throwable);
  env->DeleteLocalRef(error);
  throw JavaError(std::string(what) + ": " + text);
}

const Classes& Cached(JNIEnv* env) {
  // Made once, by whichever thread asks first, and kept with the VM for the process's life.
  static std::mutex mutex;
  static Classes classes;
  static bool ready = false;
  // Taken on every call, also once the table is ready. The reference returned may be used without
  // it, since nothing writes the table after that.
  std::lock_guard lock(mutex);
  if (!ready) {
    // If this throws, `ready` stays false and the next caller tries again.
    classes = MakeClasses(env);
    ready = true;
  }
  return classes;
}

jstring NewString(JNIEnv* env, std::string_view utf8) {
  const Classes& c = Cached(env);
  // The text goes through a byte array and the UTF_8 charset because NewStringUTF expects JNI's
  // modified UTF-8. That form encodes a character beyond U+FFFF in six bytes where standard UTF-8
  // has four, and it ends at a zero byte.
  jbyteArray bytes = env->NewByteArray(static_cast<jsize>(utf8.size()));
  ThrowIfPending(env, "making a Java string");
  env->SetByteArrayRegion(bytes, 0, static_cast<jsize>(utf8.size()),
                          reinterpret_cast<const jbyte*>(utf8.data()));
  auto s = static_cast<jstring>(env->NewObject(c.string, c.stringFromBytes, bytes, c.utf8));
  ThrowIfPending(env, "making a Java string");
  env->DeleteLocalRef(bytes);
  return s;
}

std::string GetString(JNIEnv* env, jstring s) {
  // A null Java string reads as an empty one, so callers cannot tell the two apart. The bytes are
  // standard UTF-8, the reverse of NewString.
  if (!s) return {};
  const Classes& c = Cached(env);
  auto bytes = static_cast<jbyteArray>(env->CallObjectMethod(s, c.stringGetBytes, c.utf8));
  ThrowIfPending(env, "reading a Java string");
  std::string out(static_cast<size_t>(env->GetArrayLength(bytes)), '\0');
  env->GetByteArrayRegion(bytes, 0, static_cast<jsize>(out.size()), reinterpret_cast<jbyte*>(out.data()));
  env->DeleteLocalRef(bytes);
  return out;
}

// Gives a new local reference, or nullptr for Null. The valueOf calls can fail for lack of memory,
// which is why the three boxed types leave the switch for the check below.
jobject Box(JNIEnv* env, const JavaValue& value) {
  const Classes& c = Cached(env);
  jobject out = nullptr;
  switch (value.type()) {
    case JavaType::Null:
      return nullptr;
    case JavaType::Bool:
      out = env->CallStaticObjectMethod(c.boolean, c.booleanValueOf, value.AsBool() ? JNI_TRUE : JNI_FALSE);
      break;
    case JavaType::Int:
      out = env->CallStaticObjectMethod(c.integer, c.integerValueOf, value.AsInt());
      break;
    case JavaType::Long:
      out = env->CallStaticObjectMethod(c.longClass, c.longValueOf, static_cast<jlong>(value.AsLong()));
      break;
    case JavaType::String:
      return NewString(env, value.AsString());
    case JavaType::Object:
      // A second reference to the same object, so the caller may delete the result without
      // touching the one `value` holds.
      return env->NewLocalRef(std::get<JavaObject>(value.storage()).get());
  }
  ThrowIfPending(env, "boxing a value");
  return out;
}

// The counterpart of Box for Boolean, Integer, Long and String. Other wrappers, such as Double or
// Short, are not opened and come back as objects.
JavaValue Unbox(JNIEnv* env, jobject object) {
  if (!object) return {};
  const Classes& c = Cached(env);
  JavaValue out;
  if (env->IsInstanceOf(object, c.boolean)) return CallBool(env, object, c.booleanValue);
  if (env->IsInstanceOf(object, c.integer)) return static_cast<int32_t>(CallInt(env, object, c.intValue));
  if (env->IsInstanceOf(object, c.longClass)) {
    const jlong value = env->CallLongMethod(object, c.longValue);
    ThrowIfPending(env, "unboxing a value");
    return static_cast<int64_t>(value);
  }
  return FromReference(env, object);
}

// Strings are copied out as UTF-8 text and anything else is wrapped as an object. Wrappers stay
// closed here, so a method declared to return Integer yields an object, while one returning int
// yields a number.
JavaValue FromReference(JNIEnv* env, jobject object) {
  if (!object) return {};
  if (env->IsInstanceOf(object, Cached(env).string)) return GetString(env, static_cast<jstring>(object));
  return JavaObject::FromLocal(env, object);
}

// Calls into Java, so no exception may be pending on entry.
std::string ClassName(JNIEnv* env, jclass cls) {
  auto name = static_cast<jstring>(CallObject(env, cls, Cached(env).classGetName));
  std::string out = GetString(env, name);
  env->DeleteLocalRef(name);
  return out;
}

namespace {

// A thread the native side attached itself (a worker, the game's main thread on a phone) finds
// only system classes through JNI's FindClass. The app's own classes are found through the
// loader that loaded them, which the host handed over when it adopted the VM.
jclass FindThroughAppLoader(JNIEnv* env, jobject loader, std::string_view binaryName) {
  const Classes& c = Cached(env);
  // Class.forName wants dots where JNI's FindClass wants slashes, so "java/lang/String" becomes
  // "java.lang.String". The two lookups accept either spelling this way.
  std::string dotted(binaryName);
  for (char& ch : dotted)
    if (ch == '/') ch = '.';
  jstring name = NewString(env, dotted);
  // JNI_FALSE leaves the class uninitialized, so its static initializers do not run just because
  // it was looked up.
  auto cls =
      static_cast<jclass>(env->CallStaticObjectMethod(c.classClass, c.classForName, name, JNI_FALSE, loader));
  // DeleteLocalRef is one of the few JNI functions allowed with an exception pending, as there is
  // when the class was not found. The exception is left for FindClass and TryFindClass to deal
  // with.
  env->DeleteLocalRef(name);
  return cls;
}

jclass FindAny(JNIEnv* env, std::string_view binaryName) {
  if (jobject loader = JavaVm::AppClassLoader()) return FindThroughAppLoader(env, loader, binaryName);
  std::string path(binaryName);
  for (char& ch : path)
    if (ch == '.') ch = '/';
  return env->FindClass(path.c_str());
}

}  // namespace

jclass FindClass(JNIEnv* env, std::string_view binaryName) {
  jclass cls = FindAny(env, binaryName);
  ThrowIfPending(env, "no Java class " + std::string(binaryName));
  return cls;
}

jclass TryFindClass(JNIEnv* env, std::string_view binaryName) {
  jclass cls = FindAny(env, binaryName);
  // A failed lookup counts as an answer here: the exception is dropped and the caller gets
  // nullptr, where FindClass throws.
  if (env->ExceptionCheck()) {
    env->ExceptionClear();
    return nullptr;
  }
  return cls;
}

JavaValue CallMethod(JNIEnv* env, jobject target, bool isStatic, std::string_view name,
                     std::span<const JavaValue> args) {
  if (!target) throw JavaError("calling " + std::string(name) + " on a null object");
  // Room for one boxed reference per argument, plus some for the class, the result and the
  // lookups.
  LocalFrame frame(env, static_cast<jint>(16 + args.size()));
  const Classes& c = Cached(env);
  // For an instance call this is the object's runtime class, so methods its declared type does not
  // show can be called too.
  auto cls = isStatic ? static_cast<jclass>(target) : env->GetObjectClass(target);
  std::string key;
  Resolved resolved;
  const Resolved* m = Methods().Find(env, cls, isStatic, name, args, key);
  if (!m) {
    resolved = Resolve(env, c, cls, isStatic, name, args, ClassName(env, cls));
    // Resolve throws when nothing fits, so failures are not cached. The key is moved away here,
    // and `m` points at the local copy because Add may decline to store it.
    Methods().Add(env, std::move(key), cls, args, resolved);
    m = &resolved;
  }
  JavaValue result = Invoke(env, target, isStatic, *m, args);
  if (env->ExceptionCheck()) {
    // The owner's name takes a call into Java, which must not meet the pending exception.
    jthrowable error = env->ExceptionOccurred();
    env->ExceptionClear();
    const std::string owner = ClassName(env, cls);
    // Put back so that ThrowIfPending can fetch its text; it clears the exception again and
    // throws, so the result is never returned.
    env->Throw(error);
    ThrowIfPending(env, Describe(owner, name, args));
  }
  return result;
}

JavaValue GetStaticField(JNIEnv* env, jclass cls, std::string_view name) {
  LocalFrame frame(env);
  const Classes& c = Cached(env);
  const std::string owner = ClassName(env, cls);
  const std::string what = owner + "." + std::string(name);
  // getField sees public fields only, inherited ones included. It is called directly, not through
  // CallObject, so that the error can name the field.
  jobject field = env->CallObjectMethod(cls, c.classGetField, NewString(env, name));
  ThrowIfPending(env, "no public field " + what);
  // Checked before the id is used, because the GetStatic functions must not be given the id of an
  // instance field.
  if ((CallInt(env, field, c.fieldGetModifiers) & kStatic) == 0) throw JavaError(what + " is not static");
  jfieldID id = env->FromReflectedField(field);
  JavaValue value;
  // JNI has a separate getter per type and does not check the choice, so the declared type
  // decides. Byte, short and char widen to 32 bits as in Invoke.
  switch (KindOf(env, c, CallObject(env, field, c.fieldGetType))) {
    case Kind::Bool:
      value = env->GetStaticBooleanField(cls, id) != 0;
      break;
    case Kind::Byte:
      value = static_cast<int32_t>(env->GetStaticByteField(cls, id));
      break;
    case Kind::Short:
      value = static_cast<int32_t>(env->GetStaticShortField(cls, id));
      break;
    case Kind::Char:
      value = static_cast<int32_t>(env->GetStaticCharField(cls, id));
      break;
    case Kind::Int:
      value = static_cast<int32_t>(env->GetStaticIntField(cls, id));
      break;
    case Kind::Long:
      value = static_cast<int64_t>(env->GetStaticLongField(cls, id));
      break;
    case Kind::Reference:
      value = FromReference(env, env->GetStaticObjectField(cls, id));
      break;
    case Kind::Void:
    case Kind::Floating:
      throw JavaError(what + " is a floating-point field, which the bridge does not take");
  }
  ThrowIfPending(env, "reading " + what);
  return value;
}

}  // namespace engine::jni
