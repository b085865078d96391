// Bytes kept in chunks that never move once written: what a case prints is appended as it comes
// without ever copying what is already held (a growing string copies all of it at every
// doubling and holds both copies meanwhile), and the bytes of two sources are joined by linking
// their chunks. Readers take the bytes chunk by chunk.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace testrun {

class ChunkedBytes {
 public:
  ChunkedBytes() noexcept = default;
  explicit ChunkedBytes(std::string_view bytes) { append(bytes); }
  // Moves and the end of an empty one are inline: a case's result, its output almost always
  // empty, passes through several of each on its way to the reports.
  ChunkedBytes(ChunkedBytes&& other) noexcept
      : head_(std::exchange(other.head_, nullptr)),
        tail_(std::exchange(other.tail_, nullptr)),
        size_(std::exchange(other.size_, 0)) {}
  ChunkedBytes& operator=(ChunkedBytes&& other) noexcept {
    if (this != &other) {
      if (head_ != nullptr) {
        release();
      }
      head_ = std::exchange(other.head_, nullptr);
      tail_ = std::exchange(other.tail_, nullptr);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  // A copy holds the bytes in one chunk.
  ChunkedBytes(const ChunkedBytes& other);
  ChunkedBytes& operator=(const ChunkedBytes& other);
  ~ChunkedBytes() {
    if (head_ != nullptr) {
      release();
    }
  }

  void append(std::string_view bytes);
  void push_back(char byte) {
    if (tail_ != nullptr && tail_->size < tail_->capacity) {
      tail_->bytes()[tail_->size++] = byte;
      ++size_;
    } else {
      append(std::string_view(&byte, 1));
    }
  }
  // Links other's chunks after these, copying no byte; other is left empty.
  void append(ChunkedBytes&& other) noexcept;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // Calls visit(std::string_view) with each chunk's bytes, in order; never with an empty one.
  template <typename Visit>
  void for_each_chunk(Visit&& visit) const {
    for (const Chunk* chunk = head_; chunk != nullptr; chunk = chunk->next) {
      visit(std::string_view(chunk->bytes(), chunk->size));
    }
  }

  // All the bytes in one string: for tests and short texts.
  std::string joined() const;

 private:
  // A chunk's bytes follow its header in the same allocation.
  struct Chunk {
    Chunk* next = nullptr;
    std::size_t size = 0;
    std::size_t capacity = 0;
    char* bytes() { return reinterpret_cast<char*>(this + 1); }
    const char* bytes() const { return reinterpret_cast<const char*>(this + 1); }
  };

  void add_chunk(std::size_t wanted);
  void release() noexcept;

  Chunk* head_ = nullptr;
  Chunk* tail_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace testrun
