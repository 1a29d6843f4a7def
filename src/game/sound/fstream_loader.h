#pragma once
// The sound library's small asynchronous file loader, carried over from the
// console: load requests for named resources wait in a queue, one resource at
// a time is read into a buffer the host hands out, completion is reported
// through a host callback, and released buffers are freed a few ticks later
// so a resource asked for again soon is taken back without a new read.

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace tovik::snd743 {

// A loadable resource as the host keeps it (one per LPD slot); the loader
// reads and writes the buffer fields.
struct FstreamResource {
    std::uint32_t flags = 0;  // the host's: 1 a loose file, 2 a HOG member, 4 a status check
    std::string name;
    std::uint32_t buffer_address = 0;  // 0: no buffer
    std::uint32_t buffer_size = 0;
    std::uint32_t aligned_address = 0;  // 0: the data start at the buffer address
    std::uint8_t loaded = 0;
    std::int32_t hog_row = 0;

    std::uint32_t data_address() const {
        return aligned_address != 0 ? aligned_address : buffer_address;
    }
};

enum FstreamState : std::uint8_t {
    kFstreamQueued = 0,
    kFstreamReading = 1,
    kFstreamReadingReleased = 2,
    kFstreamLoaded = 3,
    kFstreamFailed = 4,
    kFstreamReleased = 5,  // its buffer still held
    kFstreamRetired = 6,
};

struct FstreamRequest {
    std::uint32_t identifier = 0;
    std::uint32_t release_tick = 0;
    std::uint8_t state = kFstreamQueued;
    FstreamResource* resource = nullptr;
    std::uint32_t argument_1 = 0;
    std::uint32_t argument_2 = 0;
    std::uint8_t copy = 0;
};

}  // namespace tovik::snd743

namespace tovik {

// What the loader needs from outside: files, memory blocks under console
// addresses, completion callbacks and the tick count.
class FstreamHost {
public:
    virtual ~FstreamHost() = default;
    virtual std::uint32_t open_resource(snd743::FstreamResource& resource) = 0;
    virtual std::uint32_t resource_size(snd743::FstreamResource& resource) = 0;
    // The address of a new block of `bytes` bytes; 0 when refused.
    virtual std::uint32_t allocate_block(std::uint32_t bytes) = 0;
    virtual void free_block(std::uint32_t address) = 0;
    virtual void request_retired(std::uint32_t identifier) = 0;
    virtual void read_async(snd743::FstreamResource& resource, std::uint32_t address,
                            std::uint32_t size) = 0;
    virtual void read(snd743::FstreamResource& resource, std::uint32_t address,
                      std::uint32_t size) = 0;
    // The state of the resource's read: 0 still reading, -1 failed, anything
    // else finished.
    virtual std::int32_t cd_status(snd743::FstreamResource& resource) = 0;
    // `loaded` is 1 when the data arrived, 0 when they were released.
    virtual std::int32_t loader_callback(std::uint32_t argument_1,
                                         snd743::FstreamResource& resource,
                                         std::uint32_t argument_2, std::int32_t loaded) = 0;
    virtual std::uint32_t step_count() = 0;
    // -1 makes the frame step do nothing.
    virtual std::int32_t frame_gate() = 0;
};

}  // namespace tovik

namespace tovik::snd743 {

class FstreamLoader {
public:
    explicit FstreamLoader(FstreamHost& host) : host_(host) {}
    FstreamLoader(const FstreamLoader&) = delete;
    FstreamLoader& operator=(const FstreamLoader&) = delete;

    // Queues (or, synchronous, reads at once) the resource; 1, or 0 when it
    // is already queued and `force` is not given.
    std::int32_t request_load(FstreamResource& resource, std::uint32_t argument_1,
                              std::uint32_t argument_2, bool synchronous, bool copy, bool force);
    // Releases the resource's request; 1, or 0 when it has none.
    std::int32_t release(FstreamResource& resource, std::uint32_t argument_1,
                         std::uint32_t argument_2, bool immediate);
    // Once per frame: frees old released buffers, starts or finishes the one
    // read; returns the number of requests still queued.
    std::int32_t step(float frame_time, void* frame_context);

    // The requests of the active list, in order, as they stand.
    std::vector<FstreamRequest> active_requests() const;
    bool started() const { return started_ != 0; }

private:
    FstreamRequest* find(const FstreamResource& resource, std::uint8_t state) const;
    void free_request(FstreamRequest& request, bool with_buffer);
    void retire(FstreamRequest& request);
    bool allocate_buffer(FstreamResource& resource, std::uint32_t size);
    void free_buffer(FstreamResource& resource);
    void free_and_retire_released(bool only_old);
    void finish_loaded(FstreamRequest& request);
    // The current read: whether it is over (failed, done, or released on the
    // way), and what follows once it is.
    bool poll_current();
    void finish_current();
    bool is_active(const FstreamRequest* request) const;

    FstreamHost& host_;
    std::list<FstreamRequest*> active_;
    std::list<std::unique_ptr<FstreamRequest>> all_;
    FstreamRequest* current_ = nullptr;
    std::uint8_t reading_ = 0;
    std::uint8_t started_ = 0;
    std::uint32_t next_identifier_ = 0;
};

// Two resource records name the same resource: names equal but for the case
// of A-Z, and HOG rows equal unless one of them is 0.
bool same_fstream_resource(const FstreamResource& a, const FstreamResource& b);

}  // namespace tovik::snd743
