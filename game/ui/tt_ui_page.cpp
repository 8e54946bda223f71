/*
 * Takes a page from show request to close. A request registers the page under its name and calls
 * Show, which either activates an object that is already there or asks the bundle manager for the
 * template and leaves the rest to TemplateArrived. Both routes end with Active, Refresh and
 * PopNode, which puts a page that takes part in back navigation on top of the stack and hides the
 * pages beneath a HideOther one. Closing reuses that path: the page that returns is shown with
 * ShowPage, so the closing page has to leave the stack first.
 */
#include "game/ui/tt_ui_page.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif
#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>

#include "engine/log/log.h"
#include "engine/log/trace.h"
#include "engine/scene/runtime.h"
#include "engine/tween/tween_system.h"
#include "engine/ui/rect_transform.h"
#include "game/bundles/asset_bundle_info.h"
#include "game/bundles/asset_bundle_manager.h"
#include "game/ui/tt_ui_root.h"

namespace game {
namespace {

constexpr const char* kCantLoad = "[UI] Cant sync load your ui prefab.";

void RemoveFirst(std::vector<std::shared_ptr<TTUIPage>>& nodes, const TTUIPage* page) {
  const auto it = std::find_if(nodes.begin(), nodes.end(), [page](const auto& p) { return p.get() == page; });
  if (it != nodes.end()) nodes.erase(it);
}

bool Contains(const std::vector<std::shared_ptr<TTUIPage>>& nodes, const TTUIPage* page) {
  return std::any_of(nodes.begin(), nodes.end(), [page](const auto& p) { return p.get() == page; });
}

}  // namespace

TTUIPageState& TTUIPage::State() {
  return engine::Runtime::Current().Service<TTUIPageState>();
}

// Turns a typeid name into the bare class name: "game::UIMainView" is cut after its last "::" and
// gives "UIMainView". If demangling fails, the mangled name is used instead. The demangler
// allocates its result with malloc, so it is copied into `full` and then released with free, which
// accepts null.
std::string TTUIPage::ClassName(const char* mangled) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string full = status == 0 && demangled ? demangled : mangled;
  std::free(demangled);
  const size_t colon = full.rfind("::");
  return colon == std::string::npos ? full : full.substr(colon + 2);
}

TTUIPage::TTUIPage() = default;

// `uiPath` and `id` keep their defaults here. A page that needs a template must set `uiPath`
// before its first Show, because Show does nothing for a page with neither an object nor a path.
TTUIPage::TTUIPage(UIType type_, UIMode mode_, UICollider collider_, UIMove move_, const std::string& typeName)
    : name(typeName), type(type_), mode(mode_), collider(collider_), move(move_) {}

std::string TTUIPage::ToString() const {
  return ">Name:" + name + ",ID:" + std::to_string(id) + ",Type:" + std::string(NameOf(type)) +
         ",ShowMode:" + std::string(NameOf(mode)) + ",Collider:" + std::string(NameOf(collider));
}

void TTUIPage::OnLoaded(engine::SceneObject*) {}

void TTUIPage::Refresh() {}

void TTUIPage::Active() {
  if (engine::SceneObject* go = gameObject.Get()) go->SetActive(true);
  isActived = true;
  Traced(true);
}

// The flag has to be cleared along with the object, since isActive accepts either one as a sign
// that the page is showing.
void TTUIPage::Hide() {
  if (engine::SceneObject* go = gameObject.Get()) go->SetActive(false);
  m_data.reset();
  isActived = false;
  Traced(false);
}

// Repeated calls with the same state stop at the first test. The field starts false, so hiding a
// page that was never shown reports nothing. The browser build passes the change on even when the
// trace is not wanted.
void TTUIPage::Traced(bool shown) {
  if (shown == tracedShown_) return;
  tracedShown_ = shown;
  if (engine::Trace::Wanted("page"))
    engine::Trace::Emit("page", {{"name", name}, {"state", shown ? "shown" : "hidden"}});
#ifdef __EMSCRIPTEN__
  // The page around the game puts its notes over some pages (app/web/shell.js).
  EM_ASM({ if (Module.kestrumPage) Module.kestrumPage(UTF8ToString($0), !!$1); }, name.c_str(), shown ? 1 : 0);
#endif
}

engine::Transform* TTUIPage::transform() const {
  engine::SceneObject* go = gameObject.Get();
  return go ? &go->transform() : nullptr;
}

bool TTUIPage::isActive() const {
  const engine::SceneObject* go = gameObject.Get();
  return (go && go->activeSelf()) || isActived;
}

// Both conditions must hold: a Normal page with NeedBack is stacked, while a PopUp page with
// NeedBack is not, and neither is a Normal page with DoNothing.
bool TTUIPage::CheckIfNeedBack(const TTUIPage* page) {
  if (!page) return false;
  const bool layer = page->type == UIType::CompoundRoot || page->type == UIType::Normal;
  const bool back = page->mode == UIMode::HideOther || page->mode == UIMode::NeedBack;
  return layer && back;
}

// ---- show -----------------------------------------------------------------------------------

void TTUIPage::ShowPage(const std::string& pageName, std::shared_ptr<TTUIPage> pageInstance) {
  ShowPage(pageName, std::move(pageInstance), nullptr, std::any());
}

void TTUIPage::ShowPage(const std::string& pageName, std::shared_ptr<TTUIPage> pageInstance,
                        std::any pageData) {
  ShowPage(pageName, std::move(pageInstance), nullptr, std::move(pageData));
}

void TTUIPage::ShowPage(const std::string& pageName, std::shared_ptr<TTUIPage> pageInstance, Callback,
                        std::any pageData) {
  if (!pageInstance || pageName.empty()) {
    engine::Log::Error("[UI] show page error with :" + pageName + " maybe null instance.");
    return;
  }
  TTUIPageState& state = State();
  // operator[] makes an empty entry for a new name, which the next line fills. A page already
  // registered under the name stays, and it is the one shown.
  std::shared_ptr<TTUIPage>& registered = state.m_allPages[pageName];
  if (!registered) registered = pageInstance;
  const std::shared_ptr<TTUIPage> page = registered;  // the registry may not be touched again below
  state.CurTTUIPage = std::move(pageInstance);
  // Stored before Show so that Refresh can read it. A second request during loading replaces the
  // data of the first.
  page->m_data = std::move(pageData);
  page->Show();
}

void TTUIPage::Show() {
  const engine::SceneObject* go = gameObject.Get();
  engine::Log::Info(uiPath + ":IsNull:" + (go ? "False" : "True"));
  if (!go && !uiPath.empty()) {
    // Set before the loading test, so a show that follows a close during the same load makes the
    // page wanted again without a second request.
    pendingShow_ = true;
    if (loading_) return;  // asked for already: its arrival shows the page
    loading_ = true;
    // The callback holds only a weak reference, so a pending load does not keep the page alive,
    // and an arrival for a destroyed page is ignored.
    std::weak_ptr<TTUIPage> self = weak_from_this();
    AssetBundleManager::Instance()->Load(std::string(_UIPath) + uiPath + ".prefab",
                                         [self](const std::shared_ptr<AssetBundleInfo>& record) {
                                           if (const auto page = self.lock()) page->TemplateArrived(record);
                                         });
    return;
  }
  if (!go) return;
  Active();
  Refresh();
  PopNode(this);
}

void TTUIPage::TemplateArrived(const std::shared_ptr<AssetBundleInfo>& record) {
  // The mutex is recursive, so page code run from here may lead to another arrival on the same
  // thread without a deadlock.
  std::lock_guard<std::recursive_mutex> lock(State().obj);
  loading_ = false;
  if (!record) {
    engine::Log::Error(kCantLoad);
    return;
  }
  engine::SceneObject* go = record->Instantiate(true);
  if (!go) {
    engine::Log::Error(kCantLoad);
    return;
  }
  // AnchorUIObject reports nothing back. It sets `gameObject` only when there is a root, and the
  // next test relies on that.
  AnchorUIObject(go);
  if (gameObject.Get() != go) {  // no root canvas adopted it
    engine::Log::Error(kCantLoad);
    engine::Destroy(go);
    return;
  }
  OnLoaded(go);
  if (!pendingShow_) {  // closed while loading: ready, and hidden until the next show
    go->SetActive(false);
    return;
  }
  pendingShow_ = false;
  Active();
  Refresh();
  PopNode(this);
}

// Moves the object under its layer and keeps the template's own local layout. The values are read
// before SetParent because keeping the world placement can rewrite them: under a layer scaled by
// 0.5, a local scale of 1 would become 2. With a RectTransform the anchored position and size are
// restored, otherwise the plain local position. Without a layer for the type the object keeps its
// parent, yet still becomes the page's object.
void TTUIPage::AnchorUIObject(engine::SceneObject* ui) {
  TTUIRoot* root = TTUIRoot::Instance();
  if (!root || !ui) return;
  gameObject = ui;
  engine::Transform& t = ui->transform();
  engine::RectTransform* rect = ui->GetComponent<engine::RectTransform>();
  const glm::vec3 scale = t.localScale;
  const glm::vec3 position = t.localPosition;
  const glm::vec2 anchored = rect ? rect->anchoredPosition() : glm::vec2(0.0f);
  const glm::vec2 size = rect ? rect->sizeDelta : glm::vec2(0.0f);
  if (engine::Transform* layer = root->LayerFor(type)) t.SetParent(layer, /*worldPositionStays=*/true);
  if (rect) {
    rect->SetAnchoredPosition(anchored);
    rect->sizeDelta = size;
  } else {
    t.localPosition = position;
  }
  t.localScale = scale;
}

// ---- back stack -----------------------------------------------------------------------------

void TTUIPage::PopNode(TTUIPage* page) {
  if (!page) {
    engine::Log::Error("[UI] page popup is null.");
    return;
  }
  if (!CheckIfNeedBack(page)) return;
  // For a page that no shared_ptr owns, this gives an empty pointer where shared_from_this would
  // throw.
  std::shared_ptr<TTUIPage> shared = page->weak_from_this().lock();
  if (!shared) {
    engine::Log::Error("[UI] page " + page->name +
                       " is not held by the page registry; it cannot be stacked.");
    return;
  }
  auto& nodes = State().m_currentPageNodes;
  RemoveFirst(nodes, page);
  nodes.push_back(std::move(shared));
  HideOldNodes();
}

void TTUIPage::HideOldNodes() {
  engine::Log::Error("??????????");
  const auto nodes = State().m_currentPageNodes;  // a copy: Hide may run page code
  if (nodes.empty() || nodes.back()->mode != UIMode::HideOther) return;
  // Walks down from the page below the top: with three nodes, i takes the values 1 and 0. The
  // empty test above keeps size() - 1 from wrapping. Hidden pages stay in the stack, so going back
  // can show them again.
  for (size_t i = nodes.size() - 1; i-- > 0;)
    if (nodes[i]->isActive()) nodes[i]->Hide();
}

// Only forgets the order. Pages that are showing stay visible, and the registry still holds them.
void TTUIPage::ClearNodes() {
  State().m_currentPageNodes.clear();
}

// ---- close ----------------------------------------------------------------------------------

void TTUIPage::ClosePage() {
  auto& nodes = State().m_currentPageNodes;
  if (nodes.size() < 2) return;
  const std::shared_ptr<TTUIPage> removed = nodes.back();
  nodes.pop_back();
  const std::shared_ptr<TTUIPage> top = nodes.back();
  // B must already be off the stack, or PopNode would leave [B, A]. This overload passes empty
  // data, so the returning page loses the data of its earlier show.
  ShowPage(top->name, top);
  removed->Hide();
}

void TTUIPage::ClosePage(TTUIPage* target) {
  if (!target) return;
  TTUIPageState& state = State();
  auto& nodes = state.m_currentPageNodes;
  if (!target->isActive()) {
    RemoveFirst(nodes, target);
    target->pendingShow_ = false;  // a page still loading stays hidden when it arrives
    return;
  }
  const std::shared_ptr<TTUIPage> keep = target->weak_from_this().lock();  // alive through Hide
  if (!nodes.empty() && nodes.back().get() == target) {
    nodes.pop_back();
    // If a page lies beneath, showing it also makes it the current page. If the target was the
    // last one, control falls through to the code below, which clears the current page and hides
    // the target.
    if (!nodes.empty()) {
      const std::shared_ptr<TTUIPage> top = nodes.back();
      ShowPage(top->name, top);
      target->Hide();
      return;
    }
  } else if (CheckIfNeedBack(target) && Contains(nodes, target)) {
    // A page from the middle of the stack leaves without any other page being shown.
    RemoveFirst(nodes, target);
  }
  if (state.CurTTUIPage.get() == target) state.CurTTUIPage.reset();
  target->Hide();
}

// Logs an error for a name that was never registered, where ClosePage<T> returns silently.
void TTUIPage::ClosePage(const std::string& pageName) {
  const auto& pages = State().m_allPages;
  const auto it = pages.find(pageName);
  if (it == pages.end()) {
    engine::Log::Error(pageName + " havnt show yet!");
    return;
  }
  ClosePage(it->second.get());
}

// ---- drop-in --------------------------------------------------------------------------------

void TTUIPage::PageMove() {
  if (type != UIType::PopUp || move != UIMove::FromTop) return;
  engine::SceneObject* go = gameObject.Get();
  engine::Transform* child = go ? go->transform().GetChild(0) : nullptr;
  if (!child) return;
  using engine::Tween;
  engine::TweenSequence drop;
  drop.Append(Tween::LocalMoveY(*child, 720.0f, 0.3f).SetSnapping(true).From())
      .Append(Tween::LocalMoveY(*child, 30.0f, 0.15f).SetSnapping(true))
      .Append(Tween::LocalMoveY(*child, 0.0f, 0.1f).SetSnapping(true));
  engine::Tweens().Play(std::move(drop));
}

}  // namespace game
