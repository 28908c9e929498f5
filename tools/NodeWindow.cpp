// NodeWindow.cpp - reads a window's bodies, evaluates them on several threads, and matches
// the simulated broker's records to the messages by thread tag.
#include "NodeWindow.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <new>
#include <system_error>
#include <thread>

#include "CheckedIo.h"

namespace host {
namespace {

// The tag a message's records carry: its place in the batch, from 1 (0 is "untagged").
std::uint64_t tagOf(std::size_t index) {
    return static_cast<std::uint64_t>(index) + 1;
}

// Evaluates `inputs` (the batch's messages from `first` on) on up to `jobs` threads. Each
// thread tags what it makes the broker record with the message's tag; nothing a thread
// throws escapes it: the first exception, in batch order, is reported after all have run.
void evaluateAll(const LoadedNode& node, const std::vector<Entry>& entries, std::size_t first,
                 const std::vector<BrokerMessage*>& inputs, int jobs) {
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
        for (std::size_t t = 1; t < extra; ++t) threads.emplace_back(worker);
    } catch (const std::system_error&) {
        // Fewer threads than asked: the ones running, and this one, do the work.
    }
    worker();
    for (auto& thread : threads) thread.join();
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (!errors[i]) continue;
        const std::string& name = entries[first + i].name;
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
                                     const std::vector<Entry>& entries, std::size_t first, int jobs,
                                     std::size_t maxInput) {
    std::vector<WindowMessage> window;
    std::vector<BrokerMessage*> inputs;
    std::size_t bytes = 0;
    for (std::size_t i = first;
         i < entries.size() && i - first < WINDOW_MESSAGES && (i == first || bytes < WINDOW_BYTES);
         ++i) {
        const Entry& entry = entries[i];
        try {
            brokersim::MessageLayout layout;
            layout.body = readInput(entry.path, maxInput);
            const MessageShape shape{
                brokersim::wide(entry.mqmdFormat),
                entry.iihFormat ? std::optional<std::u16string>(brokersim::wide(*entry.iihFormat))
                                : std::nullopt};
            window.push_back(WindowMessage{i, explainMessage(settings, shape, layout.body),
                                           layout.body.size(), Observed{}});
            bytes += layout.body.size();
            layout.mqmdFormat = shape.mqmdFormat;
            layout.withIih = shape.iihFormat.has_value();
            layout.iihFormat = shape.iihFormat;
            inputs.push_back(brokersim::makeMessage(layout));  // the simulator's copy
        } catch (const std::bad_alloc&) {
            throw HostError("out of memory while reading " + entry.name);
        }
    }
    evaluateAll(node, entries, first, inputs, jobs);

    const std::uint64_t firstTag = tagOf(first);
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
