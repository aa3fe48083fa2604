// Vector<T>: the growable array with spare room at the front and bounds-tested access, and
// Array<String>, an array of strings that is itself a vector element.
//
// The element type decides the storage:
//   plain words  scalars (integers, enums, pointers, handles): the values themselves in a block;
//   boxed        class types: a block of pointers to individually allocated elements, so that a
//                reference to an element stays valid while the vector grows;
//   bytes        bool: a block of exactly Count() bytes, re-allocated at every change of count;
//   inline       the chains of a hash table (types with kStoredInline): Count() objects in one
//                block, made all at once by SetCount; positional operations are not supported.
// Element i lives in slot StartIndex() + i; the slots before the start index are spare room for
// cheap insertion and deletion at the front. The growth constants are counted in slots (one slot
// stands for a 4-byte word whatever the host's pointer size), so that layouts are the same on
// every platform.
//
// Index errors end the process: At(i) outside 0..Count()-1 ends in Fatal with
// "Vector<T>[i]\r\nmax_index = Count()-1"; Get(i) is the unchecked form that returns null.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/fatal.h"
#include "core/string.h"

namespace core {

// --- the interface shared by every container --------------------------------------------------

// The virtual operations of the container family. A container that does not support one of them
// ends in an internal error (FatalAt) when it is called. A container is used through this
// interface but never destroyed through it, so the destructor is not virtual: an element type
// then costs no deleting destructor and two vtable slots less.
template <typename T>
class Container {
 public:
  virtual int Count() const = 0;
  virtual void Clear() = 0;
  // Adds a copy at the end.
  virtual void Append(const T& value) { FATAL_HERE(); }
  // Inserts a copy before position index (0..Count()).
  virtual void Insert(int index, const T& value) { FATAL_HERE(); }
  // Removes the element at index.
  virtual void Delete(int index) { FATAL_HERE(); }
  // The element at index, or null when index is out of range.
  virtual T* Get(int index) { FATAL_HERE(); }

 protected:
  Container() = default;
  Container(const Container&) = default;
  Container& operator=(const Container&) = default;
  ~Container() = default;
};

enum class VectorKind { kWords, kBoxed, kBytes, kInline };

namespace vector_internal {

template <typename T, typename = void>
struct StoredInline : std::false_type {};
template <typename T>
struct StoredInline<T, std::enable_if_t<T::kStoredInline>> : std::true_type {};

template <typename T>
constexpr VectorKind KindOf() {
  if constexpr (std::is_same_v<T, bool>) {
    return VectorKind::kBytes;
  } else if constexpr (std::is_scalar_v<T>) {
    return VectorKind::kWords;
  } else if constexpr (StoredInline<T>::value) {
    return VectorKind::kInline;
  } else {
    return VectorKind::kBoxed;
  }
}

// Slot capacity of a plain-word vector for n elements: floor(1.5 n), at least 6; when
// floor(1.5 n) words pass 8,192 bytes, n + 2,048 instead.
constexpr int WordCapacity(int n) {
  const int64_t half_again = static_cast<int64_t>(n) + n / 2;
  if (half_again * 4 > 8192) return n + 2048;
  return half_again < 6 ? 6 : static_cast<int>(half_again);
}
// A plain-word block shrinks when it is 8,192 bytes (2,048 slots) larger than needed.
constexpr int kWordShrinkSlots = 8192 / 4;
// Slots of a new boxed block for n elements, and its start index.
constexpr int BoxedCapacity(int n) { return n + n / 2; }
constexpr int BoxedStart(int n) { return n / 4; }

// A readable element type name read out of a __PRETTY_FUNCTION__ text ("... [with T = X]"),
// without the "core::" qualifiers: at most 127 bytes, "?" when the text names no type.
struct ReadableName {
  char text[128];
  int length;
};
// True when text holds word at pos (no library call that could throw).
constexpr bool StartsAt(std::string_view text, size_t pos, std::string_view word) {
  if (pos > text.size() || text.size() - pos < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (text[pos + i] != word[i]) return false;
  }
  return true;
}
constexpr ReadableName ReadableNameOf(std::string_view pretty_function) {
  ReadableName out{};
  const size_t at = pretty_function.find("T = ");
  int used = 0;
  if (at != std::string_view::npos) {
    int depth = 0;
    for (size_t p = at + 4; p < pretty_function.size() && used < 127; ++p) {
      const char c = pretty_function[p];
      if (c == '<' || c == '(' || c == '[') ++depth;
      if ((c == ']' || c == ';') && depth == 0) break;
      if (c == '>' || c == ')' || c == ']') --depth;
      if (StartsAt(pretty_function, p, "core::")) {
        p += 5;
        continue;
      }
      out.text[used++] = c;
    }
  }
  if (used == 0) out.text[used++] = '?';
  out.length = used;
  return out;
}
// The same into out (size bytes, always zero-terminated).
void ReadableTypeName(const char* pretty_function, char* out, int size);

template <typename T>
constexpr std::string_view PrettyFunctionOf() {
  return __PRETTY_FUNCTION__;
}
template <int kLength>
struct NameText {
  char text[kLength + 1];
};
// T's readable name, made when the program is compiled: the only text an element type costs.
template <typename T>
struct TypeNameText {
  static constexpr ReadableName kName = ReadableNameOf(PrettyFunctionOf<T>());
  static constexpr NameText<kName.length> Cut() {
    NameText<kName.length> cut{};
    for (int i = 0; i < kName.length; ++i) cut.text[i] = kName.text[i];
    return cut;
  }
  static constexpr NameText<kName.length> kText = Cut();
};

// T's readable name ("String", "Array<String>", "const char*").
template <typename T>
const char* TypeName() {
  return TypeNameText<T>::kText.text;
}

// Fatal "Vector<%s>[%d]\r\nmax_index = %d".
[[noreturn]] void IndexFatal(const char* type_name, int index, int max_index);

// Three-way result of a comparator that returns int (three-way) or bool (less-than).
template <typename Compare, typename T>
int ThreeWay(Compare& compare, const T& a, const T& b) {
  if constexpr (std::is_same_v<decltype(compare(a, b)), bool>) {
    return compare(a, b) ? -1 : (compare(b, a) ? 1 : 0);
  } else {
    return static_cast<int>(compare(a, b));
  }
}

// The default order of an element type: String by CompareNoCase with ties broken by Compare,
// everything else by operator<.
template <typename T>
int DefaultCompare(const T& a, const T& b) {
  if constexpr (std::is_same_v<T, String>) {
    int result = a.CompareNoCase(b);
    return result != 0 ? result : a.Compare(b);
  } else {
    return a < b ? -1 : (b < a ? 1 : 0);
  }
}

// The run-time library's quick sort over slots, with the comparator passed through a
// process-wide pointer (saved and restored, so a comparator may itself sort).
template <typename Slot, typename T, typename Compare, bool kBoxed, bool kReverse>
struct SortThunk {
  static inline Compare* current = nullptr;
  static const T& Element(const void* slot) {
    if constexpr (kBoxed) {
      return **static_cast<T* const*>(slot);
    } else {
      return *static_cast<const T*>(slot);
    }
  }
  static int Call(const void* a, const void* b) {
    int result = ThreeWay(*current, Element(a), Element(b));
    if constexpr (kReverse) result = result > 0 ? -1 : (result < 0 ? 1 : 0);
    return result;
  }
  static void Run(Slot* slots, int count, Compare& compare) {
    Compare* saved = current;
    current = &compare;
    std::qsort(slots, static_cast<size_t>(count), sizeof(Slot), &Call);
    current = saved;
  }
};

// Index-based iterator over any vector-like type with At-free access through Ref(i).
template <typename Owner, typename T>
class Iterator {
 public:
  Iterator(Owner* owner, int index) : owner_(owner), index_(index) {}
  T& operator*() const { return owner_->Ref(index_); }
  T* operator->() const { return &owner_->Ref(index_); }
  Iterator& operator++() {
    ++index_;
    return *this;
  }
  bool operator==(const Iterator& o) const { return index_ == o.index_; }
  bool operator!=(const Iterator& o) const { return index_ != o.index_; }

 private:
  Owner* owner_;
  int index_;
};

// --- plain words, boxed and bytes -----------------------------------------------------------

// How a block is laid out: its kind and the bytes of one slot, in one small number.
constexpr int ShapeOf(VectorKind kind, int slot_size) {
  return slot_size << 2 | static_cast<int>(kind);
}
// Destroys the element a boxed slot points at (null for the kinds that store values).
using DestroySlot = void (*)(void* element);

// The part of a slot vector that does not depend on the element type: the block, its layout
// and every move of slots within it. The typed storage below only makes and destroys elements
// and passes its shape along, so that every element type shares this code.
class SlotBlock {
 protected:
  SlotBlock() = default;
  SlotBlock(const SlotBlock&) = delete;
  SlotBlock& operator=(const SlotBlock&) = delete;
  ~SlotBlock() = default;

  bool InRange(int index) const { return index >= 0 && index < count_; }
  // Fatal unless 0 <= index < count_ (Check) or 0 <= index <= count_ (CheckInsert); the
  // message names the element type type_name (a TypeName()).
  void Check(int index, const char* type_name) const;
  void CheckInsert(int index, const char* type_name) const;
  void CheckRange(int first, int last, const char* type_name) const {
    Check(first, type_name);
    Check(last, type_name);
    if (last < first) FATAL_HERE();
  }

  void* SlotAt(int slot, int shape) const {
    return static_cast<char*>(slots_) + static_cast<size_t>(slot) * SlotSize(shape);
  }
  static int SlotSize(int shape) { return shape >> 2; }
  static VectorKind KindOfShape(int shape) { return static_cast<VectorKind>(shape & 3); }

  // Lays the block out for a coming count of n while the count_ current elements stay in order;
  // afterwards start_ + n <= capacity_.
  void Prepare(int n, int shape);
  // Puts the slot bytes at slot before index. At an end with room there nothing moves;
  // otherwise, when the start index is larger than half the free room, the elements before
  // index move one slot toward the front, else the elements from index on move one slot back.
  void InsertSlot(int index, const void* slot, int shape);
  // Destroys (through destroy, when not null) and removes n elements from index on. The shorter
  // side closes the gap (at the front that only advances the start index); a bytes block keeps
  // its data at slot 0.
  void RemoveSlots(int index, int n, int shape, DestroySlot destroy);
  // Check(index), then RemoveSlots(index, 1, shape, destroy).
  void DeleteSlot(int index, int shape, DestroySlot destroy, const char* type_name);
  // The element at index (a boxed slot's object, another kind's slot), or null outside
  // 0..count_-1.
  void* ElementAt(int index, int shape) const;
  // Destroys every element (through destroy, when not null) and frees the block.
  void ClearSlots(DestroySlot destroy);
  void SwapSlots(int i, int j, int shape, const char* type_name);
  void MoveUpSlots(int first, int last, int shape, const char* type_name);
  void MoveDownSlots(int first, int last, int shape, const char* type_name);
  void RotateSlots(int k, int shape);
  void ReverseSlots(int shape);
  void SwapWith(SlotBlock& other) noexcept {
    std::swap(count_, other.count_);
    std::swap(slots_, other.slots_);
    std::swap(start_, other.start_);
    std::swap(capacity_, other.capacity_);
  }

  int count_ = 0;
  void* slots_ = nullptr;
  int start_ = 0;
  int capacity_ = 0;

 private:
  // Moves the block's count_ slots into a new block of capacity slots at start.
  void Relocate(int capacity, int start, int shape);
  void MoveTo(int start, int shape);
};

template <typename T>
class SlotStorage : public Container<T>, protected SlotBlock {
  static constexpr VectorKind kKind = KindOf<T>();
  static constexpr bool kBoxed = kKind == VectorKind::kBoxed;
  using Slot = std::conditional_t<kBoxed, T*, T>;
  static_assert(sizeof(Slot) <= 16, "a slot is a word, a pointer or a small scalar");
  static constexpr int kShape = ShapeOf(kKind, static_cast<int>(sizeof(Slot)));
  // A box always holds exactly a T (made by new T here), never a class derived from it, so
  // deleting it as T is sound although a Vector element's destructor is not virtual.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdelete-non-virtual-dtor"
  static void DestroyBoxed(void* element) { delete static_cast<T*>(element); }
#pragma GCC diagnostic pop
  static constexpr DestroySlot kDestroy = kBoxed ? &DestroyBoxed : nullptr;

 public:
  SlotStorage() = default;
  SlotStorage(const SlotStorage& other) : Container<T>(), SlotBlock() { AppendAll(other); }
  SlotStorage(SlotStorage&& other) noexcept { SwapWith(other); }
  SlotStorage& operator=(const SlotStorage& other) {
    if (this != &other) {
      SlotStorage copy(other);
      SwapWith(copy);
    }
    return *this;
  }
  SlotStorage& operator=(SlotStorage&& other) noexcept {
    if (this != &other) {
      Clear();
      SwapWith(other);
    }
    return *this;
  }
  ~SlotStorage() { Clear(); }

  int Count() const final { return count_; }
  bool IsEmpty() const { return count_ == 0; }
  // Layout, for callers that care about the spare room: first used slot and slots in the block.
  int StartIndex() const { return start_; }
  int Capacity() const { return capacity_; }

  // Bounds-tested access (fatal outside 0..Count()-1).
  T& At(int index) {
    Check(index, TypeName<T>());
    return Ref(index);
  }
  const T& At(int index) const {
    Check(index, TypeName<T>());
    return Ref(index);
  }
  T& operator[](int index) { return At(index); }
  const T& operator[](int index) const { return At(index); }
  T* Get(int index) final { return static_cast<T*>(ElementAt(index, kShape)); }
  const T* Get(int index) const { return static_cast<const T*>(ElementAt(index, kShape)); }
  // The last element (fatal when empty).
  T& Last() { return At(count_ - 1); }
  // Index of the first element equal to value, or -1.
  int IndexOf(const T& value) const {
    for (int i = 0; i < count_; ++i) {
      if (Ref(i) == value) return i;
    }
    return -1;
  }

  void Append(const T& value) final {
    if constexpr (std::is_copy_constructible_v<T>) {
      Put(count_, MakeSlot(value));
    } else {
      FATAL_HERE();  // a vector of move-only elements takes rvalues only
    }
  }
  void Append(T&& value) { Put(count_, MakeSlot(std::move(value))); }
  void Prepend(const T& value) { Put(0, MakeSlot(value)); }
  void Prepend(T&& value) { Put(0, MakeSlot(std::move(value))); }
  // Inserts before index, 0..Count() (fatal otherwise).
  void Insert(int index, const T& value) final {
    CheckInsert(index, TypeName<T>());
    if constexpr (std::is_copy_constructible_v<T>) {
      Put(index, MakeSlot(value));
    } else {
      FATAL_HERE();
    }
  }
  void Insert(int index, T&& value) {
    CheckInsert(index, TypeName<T>());
    Put(index, MakeSlot(std::move(value)));
  }
  void Delete(int index) final { DeleteSlot(index, kShape, kDestroy, TypeName<T>()); }
  // Removes the elements first..last (both included); an empty range (last == first - 1)
  // removes nothing; other ranges outside the vector are fatal.
  void DeleteRange(int first, int last) {
    if (last == first - 1 && first >= 0 && first <= count_) return;
    CheckRange(first, last, TypeName<T>());
    RemoveSlots(first, last - first + 1, kShape, kDestroy);
  }
  // Removes and returns the last element (fatal when empty).
  T PopLast() {
    T value = std::move(At(count_ - 1));
    RemoveSlots(count_ - 1, 1, kShape, kDestroy);
    return value;
  }
  // New elements are value-initialised (0, false, null, an empty object); surplus ones are
  // destroyed. A negative count is fatal.
  void SetCount(int n) {
    if (n < 0) FATAL_HERE();
    if (n > count_) {
      Prepare(n, kShape);
      for (int i = count_; i < n; ++i) {
        if constexpr (kBoxed) {
          Slots()[start_ + i] = new T();
        } else {
          Slots()[start_ + i] = T();
        }
      }
      count_ = n;
    } else if (n < count_) {
      RemoveSlots(n, count_ - n, kShape, kDestroy);
    }
  }
  // Destroys every element and frees the block.
  void Clear() final { ClearSlots(kDestroy); }
  void Swap(int i, int j) { SwapSlots(i, j, kShape, TypeName<T>()); }
  // Rotates first..last by one place toward the front: the element at last moves to first.
  void MoveUp(int first, int last) { MoveUpSlots(first, last, kShape, TypeName<T>()); }
  // Rotates first..last by one place toward the back: the element at first moves to last.
  void MoveDown(int first, int last) { MoveDownSlots(first, last, kShape, TypeName<T>()); }
  // Rotates the whole vector so that the element at k becomes the first (k is taken modulo
  // Count(); negative k rotates the other way). The elements move through the spare room at
  // one end when it suffices, otherwise into a new block.
  void Rotate(int k) { RotateSlots(k, kShape); }
  void Reverse() { ReverseSlots(kShape); }
  // Sorts with the run-time library's quick sort (not stable). compare(a, b) returns a
  // three-way int, or a bool "a before b".
  template <typename Compare>
  void Sort(Compare compare) {
    if (count_ > 1)
      SortThunk<Slot, T, Compare, kBoxed, false>::Run(Slots() + start_, count_, compare);
  }
  // Sorts in the element's default order (String: CompareNoCase, ties by Compare; scalars by
  // value); SortDescending is its exact reverse.
  void Sort() {
    auto compare = &DefaultCompare<T>;
    if (count_ > 1) {
      SortThunk<Slot, T, decltype(compare), kBoxed, false>::Run(Slots() + start_, count_,
                                                                 compare);
    }
  }
  void SortDescending() {
    auto compare = &DefaultCompare<T>;
    if (count_ > 1) {
      SortThunk<Slot, T, decltype(compare), kBoxed, true>::Run(Slots() + start_, count_,
                                                                compare);
    }
  }
  // Appends copies of the elements of other (which may be this vector).
  void AppendAll(const SlotStorage& other) {
    const int n = other.count_;
    if (n == 0) return;
    Prepare(count_ + n, kShape);
    // Behind the last element there is room for n now; other's first n elements stay in place
    // even when other is this vector.
    for (int i = 0; i < n; ++i) Slots()[start_ + count_ + i] = MakeSlot(other.Ref(i));
    count_ += n;
  }

  Iterator<SlotStorage, T> begin() { return {this, 0}; }
  Iterator<SlotStorage, T> end() { return {this, count_}; }
  Iterator<const SlotStorage, const T> begin() const { return {this, 0}; }
  Iterator<const SlotStorage, const T> end() const { return {this, count_}; }

  // Unchecked element access for the iterators.
  T& Ref(int index) {
    if constexpr (kBoxed) {
      return *Slots()[start_ + index];
    } else {
      return Slots()[start_ + index];
    }
  }
  const T& Ref(int index) const { return const_cast<SlotStorage*>(this)->Ref(index); }

 private:
  Slot* Slots() const { return static_cast<Slot*>(slots_); }

  template <typename U>
  static Slot MakeSlot(U&& value) {
    if constexpr (kBoxed) {
      return new T(std::forward<U>(value));
    } else {
      return static_cast<T>(value);
    }
  }
  // The slot is made before the block changes, so that a value that lives in this vector is
  // copied before its slot may move.
  void Put(int index, Slot slot) { InsertSlot(index, &slot, kShape); }
};

// --- inline objects (hash table chains) -----------------------------------------------------

template <typename T>
class InlineStorage : public Container<T> {
 public:
  InlineStorage() = default;
  InlineStorage(const InlineStorage&) = delete;
  InlineStorage& operator=(const InlineStorage&) = delete;
  InlineStorage(InlineStorage&& other) noexcept { SwapWith(other); }
  InlineStorage& operator=(InlineStorage&& other) noexcept {
    if (this != &other) {
      Clear();
      SwapWith(other);
    }
    return *this;
  }
  ~InlineStorage() { Clear(); }

  int Count() const final { return count_; }
  T& At(int index) {
    if (index < 0 || index >= count_) IndexFatal(TypeName<T>(), index, count_ - 1);
    return objects_[index];
  }
  T& operator[](int index) { return At(index); }
  T* Get(int index) final { return index >= 0 && index < count_ ? objects_ + index : nullptr; }
  // Replaces every object by n new value-initialised ones in a block of exactly n objects.
  // The objects never move while they live (they may be pointed at).
  void SetCount(int n) {
    if (n < 0) FATAL_HERE();
    Clear();
    if (n == 0) return;
    objects_ = static_cast<T*>(Allocate(sizeof(T) * static_cast<size_t>(n)));
    for (int i = 0; i < n; ++i) new (objects_ + i) T();
    count_ = n;
  }
  void Clear() final {
    for (int i = 0; i < count_; ++i) objects_[i].~T();
    Free(objects_);
    objects_ = nullptr;
    count_ = 0;
  }
  void SwapWith(InlineStorage& other) noexcept {
    std::swap(count_, other.count_);
    std::swap(objects_, other.objects_);
  }

 private:
  int count_ = 0;
  T* objects_ = nullptr;
};

// Lets a Vector<String> be the output of String::Split.
template <typename T, typename Derived>
class SinkMixin {};
template <typename Derived>
class SinkMixin<String, Derived> : public StringSink {
 public:
  void Add(const String& field) override { static_cast<Derived*>(this)->Append(field); }
};

template <typename T>
using StorageOf =
    std::conditional_t<KindOf<T>() == VectorKind::kInline, InlineStorage<T>, SlotStorage<T>>;

}  // namespace vector_internal

template <typename T>
class Vector : public vector_internal::StorageOf<T>,
               public vector_internal::SinkMixin<T, Vector<T>> {
 public:
  static constexpr VectorKind kKind = vector_internal::KindOf<T>();
  Vector() = default;
};

// An array of texts that can itself be a vector element (Vector<Array<String>>).
template <typename T>
class Array : public Vector<T> {
 public:
  Array() = default;
};

}  // namespace core
