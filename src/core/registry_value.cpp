/*
 * Holds one tagged value and converts it on demand, and walks backslash-separated paths through a
 * store of keys. The setters reach Clear before they store, so no field of a former kind lingers.
 * Conversions switch on the kind and fall back to an empty text or zero instead of failing.
 * OpenPath relies on the virtual GoToRoot and OpenChildForExchange, so the derived store decides
 * whether a step opens or creates a key.
 */
#include "core/registry_value.h"

#include <utility>

namespace core {

void Variant::Clear() {
  kind_ = Kind::kEmpty;
  integer_ = 0;
  float_ = 0.0;
  text_.Clear();
  date_time_ = DateTime();
}

void Variant::SetInteger(int32_t value) {
  Clear();
  kind_ = Kind::kInteger;
  integer_ = value;
}

void Variant::SetText(const String& text) {
  // The copy is made first because Clear in the other overload empties text_, which text may refer
  // to, as in v.SetText(v.Text()).
  String copy = text;
  SetText(std::move(copy));
}

void Variant::SetText(String&& text) {
  Clear();
  kind_ = Kind::kText;
  text_ = std::move(text);
}

void Variant::SetFloat(double value) {
  Clear();
  kind_ = Kind::kFloat;
  float_ = value;
}

void Variant::SetDate(const Date& date) {
  Clear();
  kind_ = Kind::kDate;
  date_time_.date = date;
}

void Variant::SetDateTime(const DateTime& date_time) {
  Clear();
  kind_ = Kind::kDateTime;
  date_time_ = date_time;
}

String Variant::ToText() const {
  switch (kind_) {
    case Kind::kInteger:
      return String::FromInt(integer_);
    case Kind::kText:
      return text_;
    case Kind::kFloat:
      return String::FromFloat(float_, -1);
    case Kind::kDate:
      return date_time_.date.Format();
    case Kind::kDateTime:
      return date_time_.Format();
    case Kind::kEmpty:
      break;
  }
  return String();
}

int32_t Variant::ToInt() const {
  switch (kind_) {
    case Kind::kInteger:
      return integer_;
    case Kind::kText:
      return text_.ParseInt();
    case Kind::kFloat:
      // Out-of-range floating values have no integer form; keep the conversion defined.
      if (!(float_ > -2147483649.0 && float_ < 2147483648.0)) return 0;
      return static_cast<int32_t>(float_);
    default:
      return 0;
  }
}

double Variant::ToDouble() const {
  switch (kind_) {
    case Kind::kInteger:
      return integer_;
    case Kind::kText:
      return text_.ParseFloat();
    case Kind::kFloat:
      return float_;
    default:
      return 0.0;
  }
}

bool Variant::CountsAsEmpty() const {
  switch (kind_) {
    case Kind::kEmpty:
      return true;
    case Kind::kInteger:
      return integer_ == 0;
    case Kind::kText:
      return text_.IsEmpty();
    default:
      return false;
  }
}

bool HierarchicalStore::OpenPath(const String& path) {
  if (path.IsEmpty()) return GoToRoot();
  int pos = 0;
  if (path[0] == kSeparator) {
    if (!GoToRoot()) return false;
    pos = 1;
  }
  for (;;) {
    const int end = path.FindChar(kSeparator, pos);
    // Text after the last separator is left to the caller as a value name: "A\B\Val" opens A and B
    // but not Val.
    if (end < 0) return true;
    const String component = path.Mid(pos, end - pos);
    if (!OpenChildForExchange(component.Text())) return false;
    pos = end + 1;
  }
}

}  // namespace core
