/*
 * Carries each load request through its states, from queued to reading, loaded, released and
 * retired. request_load enters a request in active_, and step opens the first queued one whose
 * buffer can be had, starts its read as current_, and polls it until finish_current decides the
 * next state. release marks a loaded request so that a later step frees its buffer, or marks a
 * running read so that finish_current does so. all_ owns the requests, while active_ and current_
 * only point at them. Host callbacks may call back into the loader, so state is set before them
 * and lists are walked through copies.
 */
#include "fstream_loader.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

namespace tovik::snd743 {

namespace {

[[noreturn]] void not_ported(std::string_view address, std::string_view what) {
    throw std::runtime_error("fstream loader: " + std::string(address) + " is not ported (" +
                             std::string(what) + ")");
}

char fold(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

// Not transitive, as row 0 matches any row: with equal names, row 0 matches both 3 and 5, yet 3
// and 5 differ.
bool same_fstream_resource(const FstreamResource& a, const FstreamResource& b) {
    if (a.name.size() != b.name.size()) return false;
    for (std::size_t i = 0; i < a.name.size(); ++i) {
        if (fold(a.name[i]) != fold(b.name[i])) return false;
    }
    return a.hog_row == 0 || b.hog_row == 0 || a.hog_row == b.hog_row;
}

// Gives the first match in active_ order. Records are compared by name and row, so the request
// found may point at another record than the one passed in.
FstreamRequest* FstreamLoader::find(const FstreamResource& resource, std::uint8_t state) const {
    for (FstreamRequest* request : active_) {
        if (request->state == state && request->resource != nullptr &&
            same_fstream_resource(*request->resource, resource)) {
            return request;
        }
    }
    return nullptr;
}

// Compares pointers without following them, so it can be asked about a request that retire has
// already destroyed.
bool FstreamLoader::is_active(const FstreamRequest* request) const {
    return std::find(active_.begin(), active_.end(), request) != active_.end();
}

void FstreamLoader::free_buffer(FstreamResource& resource) {
    host_.free_block(resource.buffer_address);
    resource.buffer_address = 0;
    resource.buffer_size = 0;
    // data_address() prefers this field, so a value left here would still point into the freed
    // block.
    resource.aligned_address = 0;
    resource.loaded = 0;
}

void FstreamLoader::free_request(FstreamRequest& request, bool with_buffer) {
    if (request.copy != 0) not_ported("003ebbd4", "freeing the loader's resource copy");
    if (with_buffer && request.resource != nullptr) {
        FstreamResource& resource = *request.resource;
        // The release callback comes before the block is freed, while the data can still be read.
        if (resource.data_address() != 0)
            host_.loader_callback(request.argument_1, resource, request.argument_2, 0);
        if (resource.buffer_address != 0) free_buffer(resource);
    }
    request.argument_1 = 0;
    request.argument_2 = 0;
    request.release_tick = 0;
    request.resource = nullptr;
    request.state = kFstreamRetired;
}

// Destroys every owned request that is neither active nor current_, so the reference is dead
// afterwards unless it is current_. One spared for that reason goes in a later sweep.
void FstreamLoader::retire(FstreamRequest& request) {
    active_.remove(&request);
    host_.request_retired(request.identifier);
    all_.remove_if([&](const std::unique_ptr<FstreamRequest>& r) {
        return r.get() != current_ && !is_active(r.get());
    });
}

bool FstreamLoader::allocate_buffer(FstreamResource& resource, std::uint32_t size) {
    // A buffer still held counts as loaded data: size is ignored and the callers skip the read.
    if (resource.buffer_address != 0) {
        resource.loaded = 1;
        return true;
    }
    const std::uint32_t bytes = size + 127;
    const std::uint32_t address = host_.allocate_block(bytes);
    if (address == 0) return false;
    resource.buffer_address = address;
    // The 127 spare bytes cover the largest shift. Address 0x1010 becomes 0x1080, 112 bytes on;
    // 0x1040 is a multiple of 64 and is used as it stands, with 0 stored here.
    resource.aligned_address = address % 64 != 0 ? (address + 127) & ~127u : 0;
    resource.buffer_size = bytes;
    resource.loaded = 0;
    return true;
}

// Released requests holding a buffer are freed and retired: all of them, or
// those released at least three ticks ago.
void FstreamLoader::free_and_retire_released(bool only_old) {
    // Collected first, because the callbacks and retire change active_ during the second loop.
    std::vector<FstreamRequest*> released;
    const std::uint32_t now = only_old ? host_.step_count() : 0;
    for (FstreamRequest* request : active_) {
        if (request->state != kFstreamReleased || request->resource == nullptr ||
            request->resource->buffer_address == 0) {
            continue;
        }
        // Unsigned subtraction stays right when the tick count wraps: released at 0xFFFFFFFE and
        // now 1 gives 3, old enough.
        if (only_old && now - request->release_tick < 3) continue;
        released.push_back(request);
    }
    for (FstreamRequest* request : released) {
        if (!is_active(request)) continue;  // a callback took it meanwhile
        free_request(*request, request != current_);
        retire(*request);
    }
}

// The state is set first so that the callback can release the request. That may destroy it, so
// nothing here or in the callers touches the request afterwards.
void FstreamLoader::finish_loaded(FstreamRequest& request) {
    FstreamResource& resource = *request.resource;
    resource.loaded = 1;
    request.state = kFstreamLoaded;
    host_.loader_callback(request.argument_1, resource, request.argument_2, 1);
}

bool FstreamLoader::poll_current() {
    FstreamRequest& request = *current_;
    // A retired request has a null resource, so this test must come before the status call.
    if (request.state == kFstreamLoaded || request.state == kFstreamRetired) return true;
    const std::int32_t status = host_.cd_status(*request.resource);
    if (status == 0) return false;
    if (status == -1) {
        request.state = kFstreamFailed;
    } else if (request.state != kFstreamReadingReleased) {
        request.state = kFstreamLoaded;
    }
    return true;
}

void FstreamLoader::finish_current() {
    FstreamRequest& request = *current_;
    // Cleared before the callback in finish_loaded, so that a synchronous load made from there
    // doesn't wait on this finished read.
    current_ = nullptr;
    reading_ = 0;
    if (request.state == kFstreamReadingReleased) {
        request.state = kFstreamReleased;
        // The wait of three ticks runs from the end of the read, not from the call to release.
        request.release_tick = host_.step_count();
    } else if (request.state == kFstreamFailed) {
        // Back to the end of the queue, to be read again.
        FstreamResource& resource = *request.resource;
        request.state = kFstreamQueued;
        // If the buffer stayed, allocate_buffer would take the failed read's contents for loaded
        // data.
        if (resource.buffer_address != 0) free_buffer(resource);
        active_.remove(&request);
        active_.push_back(&request);
    } else if ((request.state == kFstreamReading || request.state == kFstreamLoaded) &&
               request.resource->data_address() != 0) {
        finish_loaded(request);
    }
}

std::int32_t FstreamLoader::request_load(FstreamResource& resource, std::uint32_t argument_1,
                                         std::uint32_t argument_2, bool synchronous, bool copy,
                                         bool force) {
    if (synchronous) {
        if (current_ != nullptr) {
            if (reading_ == 0) {
                not_ported("003eaec8",
                           "the synchronous wait on a current request without the reading flag");
            }
            // Polls without a pause, so the host's status must leave 0 by itself for this to end.
            while (!poll_current()) {
            }
            finish_current();
        }
        // Frees even buffers released this tick, this resource's own included.
        free_and_retire_released(false);
    }
    if (!force && find(resource, kFstreamQueued) != nullptr) return 0;
    // Checked before a request is made, so a refusal leaves none half set up.
    if (copy) not_ported("003eb108", "the 0x9c resource copy (0036e5d0 / 0036dfb0)");

    FstreamRequest* request = find(resource, kFstreamReleased);
    if (request == nullptr) request = find(resource, kFstreamLoaded);
    // Taken before the request is pointed at the caller's record below, which may be a different
    // one.
    const bool found_loaded = request != nullptr && request->resource->loaded != 0;
    if (request == nullptr) {
        // Also reached when the resource is being read, or is queued and force is given, so one
        // resource can have several requests.
        all_.push_back(std::make_unique<FstreamRequest>());
        request = all_.back().get();
        request->identifier = next_identifier_++;
        active_.push_back(request);
    }
    request->resource = &resource;
    // A zero argument keeps the value the reused request already had.
    if (argument_1 != 0) request->argument_1 = argument_1;
    if (argument_2 != 0) request->argument_2 = argument_2;
    request->state = kFstreamQueued;
    // A new asynchronous request waits for step; one whose data are still held goes on and reports
    // completion within this call.
    if (!synchronous && !found_loaded) return 1;

    host_.open_resource(resource);
    const std::uint32_t size = host_.resource_size(resource);
    // On refusal the request stays queued, and step tries it again.
    if (!allocate_buffer(resource, size)) return 1;
    request->state = kFstreamReading;
    if (resource.loaded == 0) host_.read(resource, resource.data_address(), size);
    if ((request->state == kFstreamReading || request->state == kFstreamLoaded) &&
        resource.data_address() != 0) {
        finish_loaded(*request);
    }
    return 1;
}

std::int32_t FstreamLoader::release(FstreamResource& resource, std::uint32_t argument_1,
                                    std::uint32_t argument_2, bool immediate) {
    bool was_queued = false;
    FstreamRequest* request = find(resource, kFstreamLoaded);
    if (request == nullptr) {
        request = find(resource, kFstreamQueued);
        was_queued = request != nullptr;
    }
    if (request == nullptr) request = find(resource, kFstreamReleased);
    if (request == nullptr) {
        request = find(resource, kFstreamReading);
        if (request == nullptr) return 0;
        // The host is still filling the buffer, so the request is only marked; finish_current
        // turns it into a released one.
        request->state = kFstreamReadingReleased;
    }
    if (request->state != kFstreamReadingReleased) {
        if (argument_1 != 0) {
            request->resource = &resource;
            request->argument_1 = argument_1;
            if (argument_2 != 0) request->argument_2 = argument_2;
        }
        request->state = kFstreamReleased;
        // Releasing an already released request starts its wait afresh.
        request->release_tick = host_.step_count();
        // A queued request is retired now because free_and_retire_released passes over requests
        // without a buffer and would leave it in active_.
        if (immediate || was_queued) {
            free_request(*request, request != current_);
            retire(*request);
        }
    }
    // Further requests for the same resource are dropped without a callback. Each loop ends
    // because retire takes the match out of active_.
    for (const std::uint8_t state : {kFstreamLoaded, kFstreamQueued}) {
        while (FstreamRequest* further = find(resource, state)) retire(*further);
    }
    if (FstreamRequest* reading = find(resource, kFstreamReading))
        reading->state = kFstreamReadingReleased;
    return 1;
}

std::int32_t FstreamLoader::step(float /*frame_time*/, void* /*frame_context*/) {
    started_ = 1;
    // The 0 returned here says nothing about the queue, which may still hold requests.
    if (host_.frame_gate() == -1) return 0;
    free_and_retire_released(true);

    if (current_ == nullptr) {
        // A snapshot: a loaded callback may release requests meanwhile.
        const std::vector<FstreamRequest*> walk(active_.begin(), active_.end());
        for (FstreamRequest* request : walk) {
            // is_active must be tested first, since a callback earlier in the walk may have
            // destroyed this request.
            if (!is_active(request) || request->state != kFstreamQueued) continue;
            FstreamResource& resource = *request->resource;
            host_.open_resource(resource);
            const std::uint32_t size = host_.resource_size(resource);
            // The refused request stays queued, and the walk goes on to the next, which may need
            // less memory.
            if (!allocate_buffer(resource, size)) continue;
            request->state = kFstreamReading;
            // Held data need no read, so several such requests can finish in one step before a
            // read is started.
            if (resource.loaded != 0 && resource.data_address() != 0) {
                finish_loaded(*request);
                continue;
            }
            host_.read_async(resource, resource.data_address(), size);
            current_ = request;
            reading_ = 1;
            break;
        }
    }

    // A read begun just above is polled at once. The next queued request waits for a later step
    // even if this one is over.
    if (current_ != nullptr && reading_ != 0 && poll_current()) finish_current();
    return static_cast<std::int32_t>(
        std::count_if(active_.begin(), active_.end(),
                      [](const FstreamRequest* r) { return r->state == kFstreamQueued; }));
}

std::vector<FstreamRequest> FstreamLoader::active_requests() const {
    std::vector<FstreamRequest> requests;
    // Copies the request but not its resource, so the pointer in the copy still leads to the live
    // record.
    for (const FstreamRequest* request : active_) requests.push_back(*request);
    return requests;
}

}  // namespace tovik::snd743
