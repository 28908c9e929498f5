// SimMessages.cpp - messages owned by tests and tools: built from a layout or element by
// element, read back as a view, and the wide-text helpers they are built with.
#include "SimState.h"

namespace brokersim {

BrokerMessage* makeMessage(const MessageLayout& layout) {
    return withState([&](State& s) {
        BrokerMessage* message = newMessage(s, newContext(s), false);
        BrokerElement& root = *message->root;
        auto addHeader = [&](const std::u16string& name,
                             const std::optional<std::u16string>& format) {
            auto header = newElement(s, name);
            if (format) {
                auto formatElement = newElement(s, u"Format");
                formatElement->characterValue = *format;
                header->children.push_back(std::move(formatElement));
            }
            root.children.push_back(std::move(header));
        };
        root.children.push_back(newElement(s, u"Properties"));
        if (layout.withMqmd) {
            addHeader(u"MQMD", layout.mqmdFormat);
        }
        if (layout.withIih) {
            addHeader(u"MQIIH", layout.iihFormat);
        }
        for (const std::u16string& name : layout.extraHeaders) {
            root.children.push_back(newElement(s, name));
        }
        if (layout.withBody) {
            auto parser = newElement(s, u"BLOB");
            auto body = newElement(s, u"BLOB");
            body->byteValue = layout.body;
            parser->children.push_back(std::move(body));
            root.children.push_back(std::move(parser));
        }
        return message;
    });
}

MessageView viewMessage(BrokerMessage* message) {
    return withState([&](State& s) {
        return knownMessage(s, message, "viewMessage") ? view(*message->root) : MessageView{};
    });
}

BrokerMessage* opaqueHandle(std::uintptr_t tag) {
    // Never dereferenced: only compared. Odd values keep it apart from real objects.
    // NOLINTNEXTLINE(performance-no-int-to-ptr): a made-up handle, never dereferenced
    return reinterpret_cast<BrokerMessage*>(tag * 2 + 1);
}

BrokerElement* rootOf(BrokerMessage* message) {
    return withState([&](State& s) {
        return knownMessage(s, message, "rootOf") ? message->root.get() : nullptr;
    });
}

std::u16string wide(const std::string& ascii) {
    std::u16string text;
    for (unsigned char c : ascii) {
        text.push_back(static_cast<char16_t>(c));
    }
    return text;
}

std::string narrow(const std::u16string& text) {
    std::string result;
    for (char16_t c : text) {
        result.push_back(c < 128 ? static_cast<char>(c) : '?');
    }
    return result;
}

}  // namespace brokersim
