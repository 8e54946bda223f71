#pragma once

namespace game {

// Registers the engine's UI components and the game's page components (UIBattleViewComponent,
// UIClearingViewComponent, IPointerEventHandler), and wires UIController into the world driver.
// Idempotent.
void RegisterUIComponents();

}  // namespace game
