#pragma once
// The page stack. Every screen is a page: a plain object of a class derived from TTUIPage that
// owns one scene object made from a template in an asset bundle. The static side keeps every page
// ever requested (the registry), a back stack of the pages that take part in back navigation and
// the current page; it loads a page's template on first show, anchors the new object into the
// layer canvas of the page's type, and shows, hides and closes pages.
//
// The static state lives in the current runtime's registry (TTUIPageState), so each runtime
// starts with no pages. Pages are shared objects (ShowPage makes them with std::make_shared);
// the registry keeps them for the rest of the run and never destroys their scene objects.
//
// Where the original framework left a choice, this one:
//   - asks for a template once: a second show while it is loading only keeps the show pending,
//     and a failed arrival clears that guard so the next show asks again;
//   - lets a close during loading cancel the pending show: the template that arrives is still
//     instantiated, anchored and bound (OnLoaded) but stays hidden;
//   - logs "[UI] Cant sync load your ui prefab." for an arrival without a record before making
//     anything, and destroys the copy (same error) when there is no root canvas to adopt it, so a
//     failed load never crashes or leaves an orphan in the scene.
#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/object.h"
#include "engine/scene/scene_object.h"
#include "game/core/my_action.h"
#include "game/ui/ui_type.h"

namespace game {

class AssetBundleInfo;
class TTUIPage;

// The page stack's static state, one per runtime.
struct TTUIPageState {
  std::shared_ptr<TTUIPage> CurTTUIPage;  // the page most recently passed to a show request
  std::map<std::string, std::shared_ptr<TTUIPage>> m_allPages;  // the registry; never shrinks
  std::vector<std::shared_ptr<TTUIPage>> m_currentPageNodes;    // the back stack, bottom first
  std::recursive_mutex obj;  // the framework's lock: only template arrivals take it
};

// A ListenerLife: the listeners a page subscribes stop being called once the page is gone.
class TTUIPage : public std::enable_shared_from_this<TTUIPage>, public ListenerLife {
 public:
  using Callback = std::function<void()>;
  static constexpr std::string_view _UIPath = "Assets.Prefabs.UIPrefabs.";

  std::string name;  // registry name: the concrete class's name ("UIMainView")
  int32_t id = -1;
  UIType type = UIType::Normal;
  UIMode mode = UIMode::DoNothing;
  UICollider collider = UICollider::None;
  UIMove move = UIMove::None;
  std::string uiPath;  // template name inside the asset path; empty: the page never loads one
  engine::Handle<engine::SceneObject> gameObject;  // none until the template has arrived
  bool isActived = false;
  std::any m_data;  // data of the latest show request

  TTUIPage();
  virtual ~TTUIPage() = default;
  TTUIPage(const TTUIPage&) = delete;
  TTUIPage& operator=(const TTUIPage&) = delete;

  // ">Name:UIMainView,ID:-1,Type:Normal,ShowMode:DoNothing,Collider:None".
  virtual std::string ToString() const;
  // Once per scene object, after it was instantiated and anchored, before its first activation.
  virtual void OnLoaded(engine::SceneObject* go);
  // After every activation.
  virtual void Refresh();
  virtual void Active();
  // Deactivates the scene object, clears the data and the active flag.
  virtual void Hide();

  engine::Transform* transform() const;  // of gameObject, or null
  const std::any& data() const { return m_data; }

  // Show requests.
  template <class T>
  static void ShowPage() {
    ShowPage<T>(nullptr, std::any());
  }
  template <class T>
  static void ShowPage(std::any pageData) {
    ShowPage<T>(nullptr, std::move(pageData));
  }
  template <class T>
  static void ShowPage(Callback callback, std::any pageData) {
    const std::string& pageName = PageName<T>();
    const auto& pages = State().m_allPages;
    const auto it = pages.find(pageName);
    std::shared_ptr<TTUIPage> page = it != pages.end() ? it->second : std::make_shared<T>();
    ShowPage(pageName, std::move(page), std::move(callback), std::move(pageData));
  }
  static void ShowPage(const std::string& pageName, std::shared_ptr<TTUIPage> pageInstance);
  static void ShowPage(const std::string& pageName, std::shared_ptr<TTUIPage> pageInstance,
                       std::any pageData);
  // The callback is accepted and not invoked.
  static void ShowPage(const std::string& pageName, std::shared_ptr<TTUIPage> pageInstance, Callback callback,
                       std::any pageData);

  // Close requests.
  static void ClosePage();  // back: close the top of the back stack, show the page below it
  static void ClosePage(TTUIPage* target);
  static void ClosePage(const std::string& pageName);
  template <class T>
  static void ClosePage() {
    const auto& pages = State().m_allPages;
    if (const auto it = pages.find(PageName<T>()); it != pages.end()) ClosePage(it->second.get());
  }

  void Show();
  void AnchorUIObject(engine::SceneObject* ui);
  bool isActive() const;
  bool CheckIfNeedBack() const { return CheckIfNeedBack(this); }
  static bool CheckIfNeedBack(const TTUIPage* page);
  static void PopNode(TTUIPage* page);
  static void HideOldNodes();
  static void ClearNodes();
  void PageMove();

  static const std::map<std::string, std::shared_ptr<TTUIPage>>& allPages() { return State().m_allPages; }
  static const std::vector<std::shared_ptr<TTUIPage>>& currentPageNodes() {
    return State().m_currentPageNodes;
  }
  static TTUIPage* CurTTUIPage() { return State().CurTTUIPage.get(); }

  // True while the template has been asked for and has not arrived.
  bool isLoading() const { return loading_; }

  // The registry name of a page class: its name without namespaces, worked out once per class,
  // so that a lookup by class (twice a frame, in autoplay) allocates nothing.
  template <class T>
  static const std::string& PageName() {
    static const std::string name = ClassName(typeid(T).name());
    return name;
  }
  // The registered page of class T, or null; allocates nothing.
  template <class T>
  static T* FindPage() {
    const auto& pages = State().m_allPages;
    const auto it = pages.find(PageName<T>());
    return it == pages.end() ? nullptr : static_cast<T*>(it->second.get());
  }
  static TTUIPageState& State();

 protected:
  // For TTUIPageOf, which passes the concrete class's name.
  TTUIPage(UIType type, UIMode mode, UICollider collider, UIMove move, const std::string& typeName);

 private:
  static std::string ClassName(const char* mangled);
  void TemplateArrived(const std::shared_ptr<AssetBundleInfo>& record);
  // The shown/hidden trace event, once per change.
  void Traced(bool shown);

  bool loading_ = false;      // the template was asked for and has not arrived
  bool pendingShow_ = false;  // the arriving template is to be shown (a close cancels it)
  bool tracedShown_ = false;  // the last "page" trace event said "shown"
};

// The base of a concrete page class T: the page's registry name is T's class name, so it cannot
// drift from the name ShowPage<T> and ClosePage<T> look it up by.
//
//   class UIMainView final : public TTUIPageOf<UIMainView> { ... };
template <class T>
class TTUIPageOf : public TTUIPage {
 protected:
  TTUIPageOf(UIType type, UIMode mode, UICollider collider, UIMove move)
      : TTUIPage(type, mode, collider, move, PageName<T>()) {}
};

}  // namespace game
