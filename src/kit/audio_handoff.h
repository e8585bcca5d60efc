// How the game thread and the audio thread pass things to each other without either ever waiting for
// the other (no lock, no allocation, no system call): a fixed ring of commands one way, a stack of
// finished things the other way. Each has exactly one thread on either end.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>

namespace kit {

// Commands in order from one producer to one consumer. Push refuses when the ring is full, so the
// producer learns of a consumer that has stopped taking them instead of waiting for it.
template <typename Command, std::size_t Capacity>
class CommandRing {
 public:
  static constexpr std::size_t kCapacity = Capacity;

  bool Push(const Command& command) {  // Producer only.
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_.load(std::memory_order_acquire) == Capacity) return false;
    slots_[tail % Capacity] = command;
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }
  bool Pop(Command& command) {  // Consumer only.
    const std::size_t head = head_.load(std::memory_order_relaxed);
    if (head == tail_.load(std::memory_order_acquire)) return false;
    command = slots_[head % Capacity];
    head_.store(head + 1, std::memory_order_release);
    return true;
  }

 private:
  std::array<Command, Capacity> slots_{};
  std::atomic<std::size_t> head_{0};  // Next to pop; written by the consumer.
  std::atomic<std::size_t> tail_{0};  // Next to push; written by the producer.
};

// Things one thread is done with, taken all at once by another. Nodes link themselves through their
// `next_handed_back`, so pushing never allocates and there is no limit to fill. With a single pusher and
// a taker that only ever takes the whole stack, a node is never seen twice (no ABA).
template <typename Node>
class HandBackStack {
 public:
  void Push(Node* node) {  // Pusher only.
    Node* top = top_.load(std::memory_order_relaxed);
    do {
      node->next_handed_back = top;
    } while (!top_.compare_exchange_weak(top, node, std::memory_order_release, std::memory_order_relaxed));
  }
  // Everything pushed so far, oldest first, linked through next_handed_back; null when nothing was.
  Node* TakeAll() {  // Taker only.
    Node* newest_first = top_.exchange(nullptr, std::memory_order_acquire);
    Node* oldest_first = nullptr;
    while (newest_first != nullptr) {
      Node* next = newest_first->next_handed_back;
      newest_first->next_handed_back = oldest_first;
      oldest_first = newest_first;
      newest_first = next;
    }
    return oldest_first;
  }

 private:
  std::atomic<Node*> top_{nullptr};
};

}  // namespace kit
