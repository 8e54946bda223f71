#pragma once
// Everything on the track that is not fruit, and the knife blades. All lie in the game's frame:
// the track runs along z; the knife swings about its own z axis from a pivot at its origin, its
// blade reaching along -x with the edge facing down (-y), so a rotation of -45 degrees raises it.
#include "engine/assets/mesh.h"

namespace meshgen {

engine::Mesh Cleaver();     // knife model "1": a broad rectangular blade, wooden handle
engine::Mesh ChefKnife();   // knife model "2": a tapered blade with a point, black handle
engine::Mesh Santoku();     // knife model "3": flat edge, falling spine, hollows along the edge
engine::Mesh Katana();      // knife model "4": a long narrow curved blade, guard and wrapped grip
engine::Mesh Hatchet();     // knife model "5": an axe head at the end of a long haft
engine::Mesh GoldenCleaver();  // knife model "6": the cleaver in gold with an ebony handle
engine::Mesh Board();       // wooden obstacle: three planks, 1.8 x 1.4 x 0.2, centred
engine::Mesh IronPlate();   // metal obstacle with rivets, 1.8 x 1.4 x 0.12, centred
engine::Mesh FinishGate();  // two posts and a chequered banner spanning the track
engine::Mesh Track();       // the conveyor belt with side rails; top of the belt at y = 0
// The place the track runs through: a wooden kitchen counter under the belt (submesh 0) and
// the kitchen's far wall behind the finish (submesh 1): tiles, a window, cupboards.
engine::Mesh Kitchen();

}  // namespace meshgen
