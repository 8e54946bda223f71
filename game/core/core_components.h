#pragma once

namespace game {

// Registers the component kinds and records of the core services with the component registry.
// Idempotent; the game binary and the tests call it before loading scenes or templates.
void RegisterCoreComponents();

}  // namespace game
