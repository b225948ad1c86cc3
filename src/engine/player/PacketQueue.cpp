/*
 * Implements the packet queue shared by the reading thread and one consumer. Every change is made
 * under the mutex, and waiting consumers are woken after it is released. The reader adds packets,
 * flush markers and end markers through Append, and the consumer removes them with Get, which
 * waits on the condition variable when asked to block. The byte count adds a fixed overhead to
 * every entry, so markers count too. Abort makes Get return -1 until Start clears it.
 */
#include "player/PacketQueue.h"

namespace tessaro {
namespace {

// What an entry costs beyond its packet's data, as the queue's byte count reckons it.
constexpr int PacketOverhead = 72;

} // namespace

void TPacketQueue::Start() {
    {
        std::lock_guard lock(mutex_);
        abort_ = false;
    }
    PutFlush();
}

void TPacketQueue::Append(TQueuedPacket entry, int size) {
    {
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(entry));
        bytes_ += size + PacketOverhead;
    }
    // Notifying after the lock is released means a woken Get does not block straight away on the
    // mutex.
    changed_.notify_all();
}

void TPacketQueue::Put(AVPacket* packet) {
    AVPacketPtr copy(ff::av_packet_alloc());
    // If allocation or the reference fails, nothing is queued and the packet is lost without
    // notice.
    if (!copy || ff::av_packet_ref(copy.get(), packet) < 0) {
        return;
    }
    const int size = copy->size;
    Append(TQueuedPacket{std::move(copy), false, AV_NOPTS_VALUE}, size);
}

void TPacketQueue::PutFlush(std::int64_t decodeFrom) {
    Append(TQueuedPacket{nullptr, true, decodeFrom}, 0);
}

void TPacketQueue::PutEnd() {
    // The end marker is an allocated empty packet with Flush false, while the flush marker has a
    // null packet.
    Append(TQueuedPacket{AVPacketPtr(ff::av_packet_alloc()), false, AV_NOPTS_VALUE}, 0);
}

int TPacketQueue::Get(TQueuedPacket& entry, bool block) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (abort_) {
            return -1;
        }
        if (!entries_.empty()) {
            entry = std::move(entries_.front());
            entries_.pop_front();
            // Removes exactly what Append added: a 1000-byte packet added and removed 1072, and a
            // marker 72.
            bytes_ -= (entry.Packet ? entry.Packet->size : 0) + PacketOverhead;
            return 1;
        }
        if (!block) {
            return 0;
        }
        changed_.wait(lock);
    }
}

void TPacketQueue::Clear() {
    // The swapped-out entries and their packets are freed once dropped goes out of scope, outside
    // the lock; Clear wakes no waiter.
    std::deque<TQueuedPacket> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(entries_);
        bytes_ = 0;
    }
}

void TPacketQueue::Abort() {
    {
        std::lock_guard lock(mutex_);
        abort_ = true;
    }
    changed_.notify_all();
}

bool TPacketQueue::Aborted() const {
    std::lock_guard lock(mutex_);
    return abort_;
}

std::int64_t TPacketQueue::Bytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

int TPacketQueue::Count() const {
    std::lock_guard lock(mutex_);
    return int(entries_.size());
}

} // namespace tessaro
