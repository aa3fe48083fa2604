// Out-of-line parts of Vector: the readable element type name, the index fatal and the slot
// moves that every element type shares.
#include "core/vector.h"

#include <algorithm>
#include <cstring>

namespace core {
namespace vector_internal {

void ReadableTypeName(const char* pretty_function, char* out, int size) {
  if (size <= 0) return;
  const ReadableName name = ReadableNameOf(pretty_function);
  // One byte is kept for the terminator: a size of 4 cuts "String" to "Str".
  const int length = name.length < size - 1 ? name.length : size - 1;
  std::memcpy(out, name.text, static_cast<size_t>(length));
  out[length] = '\0';
}

void IndexFatal(const char* type_name, int index, int max_index) {
  Fatal("Vector<%s>[%d]\r\nmax_index = %d", type_name, index, max_index);
}

void SlotBlock::Check(int index, const char* type_name) const {
  // For an empty vector the message reports max_index = -1.
  if (!InRange(index)) IndexFatal(type_name, index, count_ - 1);
}

// An index equal to count_ passes, because inserting there appends. With 3 elements, 3 is accepted
// and 4 is fatal, reported with max_index = 2.
void SlotBlock::CheckInsert(int index, const char* type_name) const {
  if (index < 0 || index > count_) IndexFatal(type_name, index, count_ - 1);
}

// The caller must choose start + count_ <= capacity. Slots are copied as raw bytes, so boxed
// elements keep their addresses and only the pointers to them move.
void SlotBlock::Relocate(int capacity, int start, int shape) {
  const size_t size = static_cast<size_t>(SlotSize(shape));
  char* fresh = static_cast<char*>(Allocate(size * static_cast<size_t>(capacity)));
  if (count_ > 0) std::memcpy(fresh + size * start, SlotAt(start_, shape), size * count_);
  Free(slots_);
  slots_ = fresh;
  start_ = start;
  capacity_ = capacity;
}

void SlotBlock::MoveTo(int start, int shape) {
  if (start == start_) return;
  // The old and new ranges may overlap, hence memmove.
  if (count_ > 0) {
    std::memmove(SlotAt(start, shape), SlotAt(start_, shape),
                 static_cast<size_t>(SlotSize(shape)) * count_);
  }
  start_ = start;
}

// Callers that shrink must lower count_ to n first, since Relocate copies count_ slots into a
// block sized for n. Callers that grow raise count_ only afterwards.
void SlotBlock::Prepare(int n, int shape) {
  const size_t size = static_cast<size_t>(SlotSize(shape));
  switch (KindOfShape(shape)) {
    case VectorKind::kBytes:
      if (n != capacity_) {
        slots_ = Reallocate(slots_, size * static_cast<size_t>(n));
        capacity_ = n;
      }
      break;
    case VectorKind::kWords: {
      const int wanted = WordCapacity(n);
      if (n > capacity_) {
        // Grows in place: the start index stays.
        slots_ = Reallocate(slots_, size * static_cast<size_t>(wanted));
        capacity_ = wanted;
      } else if (capacity_ - wanted >= kWordShrinkSlots) {
        // With capacity 3000 and n = 100, wanted is 150 and the surplus 2850 reaches the limit, so
        // the data moves to a 150-slot block starting at slot 12.
        Relocate(wanted, (wanted - n) / 4, shape);
      }
      // The block may be large enough while the room behind the elements is not, after deletions
      // at the front: capacity 6, start 3 and n = 4 slide the data back to slot 0.
      if (start_ + n > capacity_) MoveTo((capacity_ - n) / 4, shape);
      break;
    }
    default:
      // Boxed blocks shrink only above 500 elements and below a quarter of the capacity: n = 700
      // in 3000 slots gives 1050 slots starting at 175.
      if (n > capacity_ || (n > 500 && n < capacity_ / 4)) {
        Relocate(BoxedCapacity(n), BoxedStart(n), shape);
      } else if (start_ + n > capacity_) {
        MoveTo((capacity_ - n) / 2, shape);
      }
      break;
  }
}

void SlotBlock::InsertSlot(int index, const void* slot, int shape) {
  const size_t size = static_cast<size_t>(SlotSize(shape));
  // This guarantees a free slot behind the last element, which the last branch relies on when it
  // moves elements back.
  Prepare(count_ + 1, shape);
  const int free_room = capacity_ - count_;
  if (index == count_ && start_ + count_ < capacity_) {
    // room behind the last element
  } else if (index == 0 && start_ > 0) {
    --start_;
  } else if (start_ * 2 > free_room) {
    // free_room is at least 1 here, so passing the test implies start_ >= 1 and the slot before
    // the start exists. A bytes block starts at 0 and never takes this branch.
    std::memmove(SlotAt(start_ - 1, shape), SlotAt(start_, shape), size * index);
    --start_;
  } else {
    std::memmove(SlotAt(start_ + index + 1, shape), SlotAt(start_ + index, shape),
                 size * (count_ - index));
  }
  // The slot is read after the block may have been reallocated, so it must not point into the
  // block; Put passes the address of its own parameter.
  std::memcpy(SlotAt(start_ + index, shape), slot, size);
  ++count_;
}

void SlotBlock::RemoveSlots(int index, int n, int shape, DestroySlot destroy) {
  const size_t size = static_cast<size_t>(SlotSize(shape));
  if (destroy != nullptr) {
    void** boxes = static_cast<void**>(slots_) + start_ + index;
    for (int i = 0; i < n; ++i) destroy(boxes[i]);
  }
  const int behind = count_ - index - n;
  // Removing 2 of 10 elements at index 3 leaves 5 behind, so the 3 in front move up two slots.
  // Bytes are excluded because Prepare then cuts their block to exactly count_ bytes counted from
  // slot 0.
  if (KindOfShape(shape) != VectorKind::kBytes && index < behind) {
    std::memmove(SlotAt(start_ + n, shape), SlotAt(start_, shape), size * index);
    start_ += n;
  } else if (behind > 0) {
    std::memmove(SlotAt(start_ + index, shape), SlotAt(start_ + index + n, shape), size * behind);
  }
  count_ -= n;
  if (count_ == 0) start_ = 0;
  Prepare(count_, shape);
}

void SlotBlock::DeleteSlot(int index, int shape, DestroySlot destroy, const char* type_name) {
  Check(index, type_name);
  RemoveSlots(index, 1, shape, destroy);
}

void* SlotBlock::ElementAt(int index, int shape) const {
  if (!InRange(index)) return nullptr;
  void* slot = SlotAt(start_ + index, shape);
  return KindOfShape(shape) == VectorKind::kBoxed ? *static_cast<void**>(slot) : slot;
}

void SlotBlock::ClearSlots(DestroySlot destroy) {
  // The boxes are reached through the block, so they are destroyed before it is freed.
  if (destroy != nullptr) {
    void** boxes = static_cast<void**>(slots_) + start_;
    for (int i = 0; i < count_; ++i) destroy(boxes[i]);
  }
  Free(slots_);
  slots_ = nullptr;
  count_ = start_ = capacity_ = 0;
}

namespace {

// Exchanges two slots of size bytes.
void ExchangeSlots(void* a, void* b, size_t size) {
  // Large enough for any slot: SlotStorage asserts that a slot has at most 16 bytes.
  unsigned char held[16];
  std::memcpy(held, a, size);
  std::memcpy(a, b, size);
  std::memcpy(b, held, size);
}

}  // namespace

void SlotBlock::SwapSlots(int i, int j, int shape, const char* type_name) {
  Check(i, type_name);
  Check(j, type_name);
  ExchangeSlots(SlotAt(start_ + i, shape), SlotAt(start_ + j, shape),
                static_cast<size_t>(SlotSize(shape)));
}

// On A B C D, first = 1 and last = 3 give A D B C. The last slot is saved first because the shift
// overwrites it.
void SlotBlock::MoveUpSlots(int first, int last, int shape, const char* type_name) {
  CheckRange(first, last, type_name);
  const size_t size = static_cast<size_t>(SlotSize(shape));
  unsigned char moved[16];
  std::memcpy(moved, SlotAt(start_ + last, shape), size);
  std::memmove(SlotAt(start_ + first + 1, shape), SlotAt(start_ + first, shape),
               size * (last - first));
  std::memcpy(SlotAt(start_ + first, shape), moved, size);
}

// The inverse of MoveUpSlots: on A B C D, first = 1 and last = 3 give A C D B.
void SlotBlock::MoveDownSlots(int first, int last, int shape, const char* type_name) {
  CheckRange(first, last, type_name);
  const size_t size = static_cast<size_t>(SlotSize(shape));
  unsigned char moved[16];
  std::memcpy(moved, SlotAt(start_ + first, shape), size);
  std::memmove(SlotAt(start_ + first, shape), SlotAt(start_ + first + 1, shape),
               size * (last - first));
  std::memcpy(SlotAt(start_ + last, shape), moved, size);
}

void SlotBlock::ReverseSlots(int shape) {
  const size_t size = static_cast<size_t>(SlotSize(shape));
  for (int i = 0, j = count_ - 1; i < j; ++i, --j)
    ExchangeSlots(SlotAt(start_ + i, shape), SlotAt(start_ + j, shape), size);
}

void SlotBlock::RotateSlots(int k, int shape) {
  // Also keeps the modulo below from dividing by zero.
  if (count_ < 2) return;
  k %= count_;
  // The remainder of a negative k is negative or zero: -1 on 5 elements becomes 4, bringing the
  // last element to the front.
  if (k < 0) k += count_;
  if (k == 0) return;
  const size_t size = static_cast<size_t>(SlotSize(shape));
  const VectorKind kind = KindOfShape(shape);
  if (kind == VectorKind::kBytes) {
    // A bytes block has no spare room: the bytes turn within it.
    char* bytes = static_cast<char*>(slots_);
    std::rotate(bytes, bytes + k, bytes + count_);
    return;
  }
  const int back_room = capacity_ - start_ - count_;
  const int head = k;           // moved behind the last element through the back room
  const int tail = count_ - k;  // or moved before the first through the front room
  const bool head_fits = back_room >= head;
  const bool tail_fits = start_ >= tail;
  // Takes the shorter part when both fit. For A B C D E at start 1 in 10 slots, k = 2 copies A B
  // behind E and advances the start to 3, giving C D E A B.
  if (head_fits && (head <= tail || !tail_fits)) {
    std::memmove(SlotAt(start_ + count_, shape), SlotAt(start_, shape), size * head);
    start_ += head;
  } else if (tail_fits) {
    std::memmove(SlotAt(start_ - tail, shape), SlotAt(start_ + head, shape), size * tail);
    start_ -= tail;
  } else {
    int capacity;
    int start;
    if (kind == VectorKind::kBoxed) {
      capacity = BoxedCapacity(count_);
      start = BoxedStart(count_);
    } else {
      capacity = WordCapacity(count_);
      start = (capacity - count_) / 4;
    }
    char* fresh = static_cast<char*>(Allocate(size * static_cast<size_t>(capacity)));
    // Tail first, then head, gives the rotated order. Seven boxed elements with k = 3 get 10
    // slots: the tail of 4 goes to slot 1, the head of 3 to slot 5.
    std::memcpy(fresh + size * start, SlotAt(start_ + head, shape), size * tail);
    std::memcpy(fresh + size * (start + tail), SlotAt(start_, shape), size * head);
    Free(slots_);
    slots_ = fresh;
    start_ = start;
    capacity_ = capacity;
  }
}

}  // namespace vector_internal
}  // namespace core
