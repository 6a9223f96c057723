#pragma once
// Peers on local sockets for the hand-over tests: one that answers every
// frame with a fixed reply and records what it got, one that never answers.

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "platform/coding.h"
#include "platform/local_socket.h"

namespace start_test {

// A peer that answers every frame with a fixed reply and records the texts
// and the sender fields.
class FakePeer {
public:
    FakePeer(const std::string& path, uint32_t reply) : reply_(reply)
    {
        listener_.Listen(path, [this](std::unique_ptr<LocalConnection> c) {
            connections_.push_back(std::move(c));
            LocalConnection* connection = connections_.back().get();
            auto buffer = std::make_shared<std::string>();
            connection->OnReadable([this, connection, buffer] { Read(*connection, *buffer); });
        });
    }
    std::vector<std::string> texts;
    std::vector<uint32_t> senders;

private:
    void Read(LocalConnection& connection, std::string& buffer)
    {
        connection.ReadAvailable(buffer, 1 << 20);
        if (buffer.size() < 8)
            return;
        const uint32_t length = DecodeLE32(buffer.data() + 4);
        if (buffer.size() < 8 + length)
            return;
        texts.push_back(buffer.substr(8, length - 1));
        senders.push_back(DecodeLE32(buffer.data()));
        char reply[4];
        EncodeLE32(reply, reply_);
        connection.WriteAll(std::string_view(reply, 4), 1000);
        connection.OnReadable({});
        buffer.clear();
    }

    uint32_t reply_;
    std::list<std::unique_ptr<LocalConnection>> connections_;
    LocalListener listener_;
};

// A peer that accepts connections and never answers.
class SilentPeer {
public:
    explicit SilentPeer(const std::string& path)
    {
        listener_.Listen(path, [this](std::unique_ptr<LocalConnection> c) { held_.push_back(std::move(c)); });
    }

private:
    std::list<std::unique_ptr<LocalConnection>> held_;
    LocalListener listener_;
};

} // namespace start_test
