#include "driver_runs.h"

#include "allocation_count.h"
#include "harness.h"
#include "stream_places.h"
#include "watch.h"

#include <unistd.h>

#include <iostream>
#include <streambuf>

namespace {

// What a run of the driver tells the test, as it happens: each character written
// through std::cout, each flush, and how it ended, each with the count of
// allocations and releases made so far.
struct Event {
    enum Kind { kStarted, kWritten, kFlushed, kStreamBufferReplaced, kReturned } kind;
    int value;  // the character written, or the status returned
    AllocationCount allocations;
};

// A stream buffer without a buffer of its own, so that every character
// reaches it at once, and with no storage of its own: it tells the test
// each event as it comes, and the only allocations made while the driver
// runs are the driver's.
class OutputRecorder : public std::streambuf {
public:
    OutputRecorder() { note(Event::kStarted); }

    static void note(Event::Kind kind, int value = 0)
    {
        tellTheTest(Event{kind, value, allocationsSoFar()});
    }

protected:
    int_type overflow(int_type character) override
    {
        if (!traits_type::eq_int_type(character, traits_type::eof())) {
            note(Event::kWritten, traits_type::to_char_type(character));
        }
        return traits_type::not_eof(character);
    }

    std::streamsize xsputn(const char* text, std::streamsize count) override
    {
        for (std::streamsize at = 0; at < count; ++at) {
            note(Event::kWritten, text[at]);
        }
        return count;
    }

    int sync() override
    {
        note(Event::kFlushed);
        return 0;
    }
};

// Points a stream at another buffer for as long as it lives.
class Redirection {
public:
    Redirection(std::ostream& stream, std::streambuf* buffer)
        : stream_(stream), saved_(stream.rdbuf(buffer))
    {
    }
    ~Redirection() { stream_.rdbuf(saved_); }
    Redirection(const Redirection&) = delete;
    Redirection& operator=(const Redirection&) = delete;
    Redirection(Redirection&&) = delete;
    Redirection& operator=(Redirection&&) = delete;

private:
    std::ostream& stream_;
    std::streambuf* saved_;
};

// The driver run in the watch, as the C runtime would call it, with its
// std::cout handed to the recorder.
Call watchTheDriver()
{
    return callWatched("the driver", [] {
        OutputRecorder recorder;
        const Redirection redirection(std::cout, &recorder);
        int status = 0;
        bool replaced = false;
        {
            std::string name = "max_to_end";
            char* arguments[] = {name.data(), nullptr};
            const StreamPlaces places;
            status = __real_main(1, arguments, environ);
            replaced = !places.outputAsItWas();
        }
        if (replaced) {
            OutputRecorder::note(Event::kStreamBufferReplaced);
        }
        OutputRecorder::note(Event::kReturned, status);
    });
}

// What the driver's events add up to: each allocation and release is noted
// against what had been written by the first event that saw it.
DriverRun runOf(const Call& call)
{
    DriverRun run;
    run.call = call;
    const std::vector<Event> events = recordsIn<Event>(call.told);
    if (events.empty()) {
        return run;
    }
    AllocationCount seen = events.front().allocations;
    for (const Event& event : events) {
        run.writtenAtEachAllocation.insert(run.writtenAtEachAllocation.end(),
                                           event.allocations.allocations - seen.allocations,
                                           run.written.size());
        run.writtenAtEachRelease.insert(run.writtenAtEachRelease.end(),
                                        event.allocations.releases - seen.releases,
                                        run.written.size());
        run.bytesAllocated += event.allocations.bytes - seen.bytes;
        seen = event.allocations;
        switch (event.kind) {
        case Event::kWritten:
            run.written.push_back(static_cast<char>(event.value));
            break;
        case Event::kFlushed:
            run.writtenAtEachFlush.push_back(run.written.size());
            break;
        case Event::kStreamBufferReplaced:
            run.streamBufferReplaced = true;
            break;
        case Event::kReturned:
            run.status = event.value;
            break;
        case Event::kStarted:
            break;
        }
    }
    return run;
}

}  // namespace

DriverRun runTheDriver() { return runOf(watchTheDriver()); }
