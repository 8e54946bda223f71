/*
 * Swaps the renderer's whole material list between the copy taken in Awake and goldenMaterials;
 * SetGolden looks the component up and passes the switch to Apply, which needs Awake to have run.
 */
#include "game/actors/track_look.h"

#include "engine/log/log.h"
#include "engine/render/mesh_renderer.h"
#include "engine/scene/runtime.h"
#include "engine/scene/scene_object.h"

namespace game {

void TrackLook::Awake() {
  renderer_ = GetComponent<engine::MeshRenderer>();
  if (engine::MeshRenderer* r = renderer_.Get()) everyday_ = r->materials;
}

void TrackLook::Apply(bool golden) {
  engine::MeshRenderer* r = renderer_.Get();
  if (!r || goldenMaterials.empty()) return;
  // golden_ starts false, so a first Apply(false) ends here and never touches the renderer.
  if (golden == golden_) return;
  r->materials = golden ? goldenMaterials : everyday_;
  golden_ = golden;
}

bool TrackLook::SetGolden(bool golden) {
  engine::Runtime* rt = engine::Runtime::CurrentOrNull();
  engine::SceneObject* track = rt ? rt->FindObject("Track") : nullptr;
  TrackLook* look = track ? track->GetComponent<TrackLook>() : nullptr;
  if (!look || look->goldenMaterials.empty()) {
    // Only a request for gold warns; without golden materials, a request for the everyday look is
    // already met.
    if (golden) engine::Log::Warning("the track has no golden look; it stays as it is");
    return false;
  }
  look->Apply(golden);
  return true;
}

}  // namespace game
