/*
 * Turns the page enumerations into their printed names, one switch for each type. The returned
 * views point at string literals, so they stay valid for the whole run and callers own nothing.
 */
#include "game/ui/ui_type.h"

namespace game {

std::string_view NameOf(UIType type) {
  switch (type) {
    case UIType::CompoundRoot:
      return "CompoundRoot";
    case UIType::Normal:
      return "Normal";
    case UIType::Fixed:
      return "Fixed";
    case UIType::PopUp:
      return "PopUp";
    case UIType::None:
      return "None";
  }
  // Reached by a number outside the enumeration, such as 9 cast to UIType. With no default label,
  // compilers can warn when a new value lacks a case.
  return "?";
}

std::string_view NameOf(UIMode mode) {
  switch (mode) {
    case UIMode::DoNothing:
      return "DoNothing";
    case UIMode::HideOther:
      return "HideOther";
    case UIMode::NeedBack:
      return "NeedBack";
    case UIMode::NoNeedBack:
      return "NoNeedBack";
  }
  return "?";
}

std::string_view NameOf(UICollider collider) {
  switch (collider) {
    case UICollider::None:
      return "None";
    case UICollider::Normal:
      return "Normal";
    case UICollider::WithBg:
      return "WithBg";
  }
  return "?";
}

std::string_view NameOf(UIMove move) {
  switch (move) {
    case UIMove::None:
      return "None";
    case UIMove::FromTop:
      return "FromTop";
  }
  return "?";
}

}  // namespace game
