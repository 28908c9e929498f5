// NodeWindow.cpp - takes a window of whole messages from the batch, works out each one's
// reason, evaluates them on several threads, and matches the simulated broker's records to the
// messages by thread tag.
#include "NodeWindow.h"

#include "Reasons.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <new>
#include <system_error>
#include <thread>

#include "common/DisplayText.h"
#include "platform/Interrupts.h"

namespace host {
namespace {

// The message the simulated broker holds for `entry` with `body`: its MQMD Format, an MQIIH
// with its Format when the entry has one, and the body. The one description of a message that
// both the node and the reasons are given.
brokersim::MessageLayout brokerMessage(const Entry& entry, std::vector<std::uint8_t> body) {
    brokersim::MessageLayout layout;
    layout.mqmdFormat = brokersim::wide(entry.mqmdFormat);
    layout.withIih = entry.iihFormat.has_value();
    if (entry.iihFormat) layout.iihFormat = brokersim::wide(*entry.iihFormat);
    layout.body = std::move(body);
    return layout;
}

// The tag a message's records carry: its place in the batch, from 1 (0 is "untagged").
std::uint64_t tagOf(std::size_t index) {
    return static_cast<std::uint64_t>(index) + 1;
}

// Evaluates `inputs` (the batch's messages from `first` on) on up to `jobs` threads. Each
// thread tags what it makes the broker record with the message's tag; nothing a thread
// throws escapes it: the first exception, in batch order, is reported after all have run.
void evaluateAll(const LoadedNode& node, const std::vector<WindowMessage>& window,
                 const std::vector<BrokerMessage*>& inputs, int jobs) {
    const std::size_t first = window.front().entry.index;
    std::vector<std::exception_ptr> errors(inputs.size());
    std::atomic<std::size_t> next{0};
    auto worker = [&]() noexcept {
        for (std::size_t i = next++; i < inputs.size(); i = next++) {
            try {
                brokersim::setThreadTag(tagOf(first + i));
                node.table->evaluate(node.context, brokersim::opaqueHandle(1),
                                     brokersim::opaqueHandle(2), inputs[i]);
            } catch (...) {
                errors[i] = std::current_exception();
            }
            brokersim::setThreadTag(0);
        }
    };
    std::vector<std::thread> threads;
    try {
        const auto extra = std::min(static_cast<std::size_t>(jobs), inputs.size());
        for (std::size_t t = 1; t < extra; ++t) {
            threads.emplace_back([&worker] {
                platform::holdInterruptsInThisThread();  // stop requests go to the main thread
                worker();
            });
        }
    } catch (const std::system_error&) {
        // Fewer threads than asked: the ones running, and this one, do the work.
    }
    worker();
    for (auto& thread : threads) thread.join();
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (!errors[i]) continue;
        const std::string name = quotedName(window[i].entry.name);
        try {
            std::rethrow_exception(errors[i]);
        } catch (const std::bad_alloc&) {
            throw HostError("out of memory while evaluating " + name);
        } catch (const std::exception& error) {
            throw HostError("evaluating " + name + " raised: " + error.what());
        } catch (...) {  // a plug-in may throw anything; it still ends as one line
            throw HostError("evaluating " + name + " raised an exception of unknown type");
        }
    }
}

}  // namespace

std::vector<WindowMessage> runWindow(const LoadedNode& node, const NodeSettings& settings,
                                     BatchSource& batch, int jobs, std::size_t maxInput,
                                     bool keepInputs) {
    std::vector<WindowMessage> window;
    std::vector<BrokerMessage*> inputs;
    std::uint64_t bytes = 0;
    while (window.size() < WINDOW_MESSAGES) {
        std::optional<Entry> next = batch.next();
        if (!next) break;
        Entry& entry = *next;
        const std::string name = entry.name;
        // A body that would take the window past its bytes waits for the next window; one whose
        // size cannot be known ahead (standard input, a pipe) starts a window of its own.
        const std::optional<std::uint64_t> size = BatchSource::sizeAhead(entry);
        if (!window.empty() && (!size || bytes + *size > WINDOW_BYTES)) {
            batch.putBack(std::move(entry));
            break;
        }
        try {
            brokersim::MessageLayout layout =
                brokerMessage(entry, BatchSource::takeBody(entry, maxInput));
            Reason reason = explainMessage(settings, layout, entry);
            bytes += layout.body.size();
            const std::uint64_t inputBytes = layout.body.size();
            inputs.push_back(brokersim::makeMessage(layout));  // the simulator's copy
            window.push_back(
                WindowMessage{std::move(entry), std::move(reason), inputBytes, Observed{}, {}});
            if (keepInputs) window.back().inputBody = std::move(layout.body);
        } catch (const std::bad_alloc&) {
            throw HostError("out of memory while reading " + quotedName(name));
        }
        // A body that filled the window alone closes it.
        if (bytes >= WINDOW_BYTES) break;
    }
    if (window.empty()) return window;
    evaluateAll(node, window, inputs, jobs);

    const std::uint64_t firstTag = tagOf(window.front().entry.index);
    const std::uint64_t endTag = firstTag + window.size();
    for (brokersim::Propagation& sent : brokersim::takePropagations()) {
        if (sent.tag < firstTag || sent.tag >= endTag) continue;
        const std::size_t at = sent.tag - firstTag;
        Observed& o = window[at].observed;
        o.terminal = brokersim::narrow(sent.terminalName);
        o.converted = sent.sent != inputs[at];
        o.sentBody = std::move(sent.copy.body).value_or(std::vector<std::uint8_t>{});
    }
    for (brokersim::LogRecord& entry : brokersim::takeLogRecords()) {
        if (entry.tag < firstTag || entry.tag >= endTag) continue;
        window[entry.tag - firstTag].observed.log = std::move(entry);
    }
    brokersim::clearRecords();  // the window's messages go
    return window;
}

}  // namespace host
