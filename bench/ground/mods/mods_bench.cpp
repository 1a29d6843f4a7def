// Mod set lookups while sets are installed; opening and reading an archive
// made by Info-ZIP zip, beside libzip; deflate_fixed beside zlib's deflate at
// level 6 with fixed Huffman codes.

#include "mod_set.h"
#include "zip_archive.h"
#include "zip_writer.h"

#include <benchmark/benchmark.h>
#include <zip.h>
#include <zlib.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace mods = tovik::mods;

// Runs three groups of benchmarks over data generated from fixed seeds. Lookups run on up to eight
// threads while a background thread keeps swapping the installed mod set. The ZIP benchmarks open
// and read one archive, which stays in the temporary folder and is used again by later runs. The
// deflate benchmarks compress the same 64 MiB buffer and report the output size beside the speed,
// so a faster result can be weighed against a larger one.
Bytes pseudo_random(std::size_t size, std::uint32_t seed) {
    Bytes bytes(size);
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return bytes;
}

// Text, repeats and noise in turns: what a mod's files look like.
Bytes mixed(std::size_t size, std::uint32_t seed) {
    static const char* const words[] = {"texture ", "model ", "sound ", "agent ",
                                        "mission ", "the ",   "\n",     "level "};
    // The noise serves twice: its bytes choose the words of the text blocks, and they are copied
    // as they are in the noise blocks.
    const Bytes noise = pseudo_random(size, seed);
    Bytes bytes;
    bytes.reserve(size);
    std::size_t i = 0;
    while (bytes.size() < size) {
        const std::size_t block = std::min<std::size_t>(4096, size - bytes.size());
        // Blocks of 4096 bytes go round in fours: two of text, one of noise, one of runs. A 1 MiB
        // buffer therefore holds 64 full rounds.
        switch ((i / 4096) % 4) {
            case 0:
            case 1:
                for (std::size_t k = 0; k < block;) {
                    // k moves on with every character, so the next word is chosen by the noise
                    // byte at the place where it starts. The check against block cuts the last
                    // word short, which keeps the output at exactly the size asked for.
                    for (const char* c = words[noise[i + k] % 8]; *c != '\0' && k < block;
                         ++c, ++k) {
                        bytes.push_back(static_cast<std::uint8_t>(*c));
                    }
                }
                break;
            case 2:
                bytes.insert(bytes.end(), noise.begin() + static_cast<std::ptrdiff_t>(i),
                             noise.begin() + static_cast<std::ptrdiff_t>(i + block));
                break;
            default:
                for (std::size_t k = 0; k < block; ++k) {
                    // Sixteen equal bytes in a row, rising from 0 to 255 across a full block of
                    // 4096.
                    bytes.push_back(static_cast<std::uint8_t>((k / 16) & 0xFF));
                }
        }
        i += block;
    }
    return bytes;
}

// ---- Lookups -------------------------------------------------------------

constexpr std::size_t set_entries = 100000;

std::vector<std::string>& lookup_keys() {
    static std::vector<std::string> keys = [] {
        std::vector<std::string> k;
        for (std::size_t i = 0; i < set_entries; ++i) {
            // Key 41 is GAMEDATA/LEVEL1/ARCHIVE6.HOG/MEMBER41.TDX. The member number alone makes
            // the keys distinct, while the folders and archives repeat.
            k.push_back("GAMEDATA/LEVEL" + std::to_string(i % 40) + "/ARCHIVE" +
                        std::to_string(i % 7) + ".HOG/MEMBER" + std::to_string(i) + ".TDX");
        }
        return k;
    }();
    return keys;
}

std::shared_ptr<mods::ModSet> big_set() {
    auto set = std::make_shared<mods::ModSet>();
    mods::Mod mod;
    mod.name = "Bench";
    mod.manifest.name = "Bench";
    // The mod goes in before any entry, because the entries below store the address of mods[0].
    // Adding another mod later could move the vector's storage and leave those pointers dangling.
    set->mods.push_back(mod);
    for (const std::string& key : lookup_keys()) {
        set->file_entries[key] = mods::FileEntry{"mods/Bench/files/x", &set->mods[0], {}};
    }
    return set;
}

// Installs two prepared sets by turns while a benchmark runs.
class Installer {
public:
    // Every benchmark thread calls this, but only the first one in starts the installing thread;
    // the others just raise the count. Each call needs its own stop().
    void start() {
        std::lock_guard hold(mutex_);
        if (users_++ == 0) {
            // Cleared before the thread starts, since an earlier stop() leaves it true and the new
            // thread would end at once.
            stop_ = false;
            thread_ = std::thread([this] {
                std::size_t n = 0;
                while (!stop_.load()) {
                    mods::install_mod_set(n++ % 2 ? a_ : b_, [](const std::string&) {});
                    installs_.fetch_add(1);
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
            });
        }
    }
    // The last user out ends the thread. Joining under the mutex cannot deadlock, as the
    // installing thread does not take it, and it makes a start() that arrives meanwhile wait until
    // thread_ can be assigned again.
    void stop() {
        std::lock_guard hold(mutex_);
        if (--users_ == 0) {
            stop_ = true;
            thread_.join();
        }
    }
    std::uint64_t installs() const { return installs_.load(); }

private:
    std::mutex mutex_;
    int users_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> installs_{0};
    std::thread thread_;
    // Both sets are built with the installer, before the thread exists, so the installing loop
    // does not spend time building them.
    std::shared_ptr<mods::ModSet> a_ = big_set();
    std::shared_ptr<mods::ModSet> b_ = big_set();
};

// One instance shared by all benchmark threads; the language lets just one of them construct it
// while the others wait.
Installer& installer() {
    static Installer instance;
    return instance;
}

void BM_ModSetLookupsWhileInstalling(benchmark::State& state) {
    const auto& keys = lookup_keys();
    installer().start();
    // Spreads the threads over the keys: thread 3 begins at 23757.
    std::size_t i = static_cast<std::size_t>(state.thread_index()) * 7919;
    std::size_t found = 0;
    for (auto _ : state) {
        // Asked for again in each iteration so that the lookups follow the swaps. It can be null
        // until the first install has happened.
        const mods::ModSet* set = mods::active_mod_set();
        if (set != nullptr) {
            found += set->find_file(keys[i % keys.size()]).has_value() ? 1 : 0;
        }
        // The step shares no factor with 100000, so a thread passes through every key before it
        // meets one again, in jumps of 4729 places modulo the key count.
        i += 104729;
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations());
    installer().stop();
}
BENCHMARK(BM_ModSetLookupsWhileInstalling)
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->Threads(8)
    ->UseRealTime();

// ---- Archives --------------------------------------------------------------

struct ArchiveFixture {
    std::filesystem::path folder;
    std::filesystem::path archive;
    std::vector<std::string> big_members;
};

const ArchiveFixture& archive_fixture() {
    static const ArchiveFixture fixture = [] {
        ArchiveFixture f;
        f.folder = std::filesystem::temp_directory_path() / "tovik_mods_bench";
        f.archive = f.folder / "many.zip";
        // An archive from an earlier run is used as it stands. After a change to the members
        // below, many.zip has to be deleted for the change to show.
        if (!std::filesystem::exists(f.archive)) {
            // Clears what a run that ended before zipping may have left, so stale files do not get
            // into the archive.
            std::filesystem::remove_all(f.folder);
            const auto src = f.folder / "src";
            // 19936 small files in 50 folders, which the 64 large ones below bring to 20000.
            for (int i = 0; i < 20000 - 64; ++i) {
                const auto path =
                    src / ("d" + std::to_string(i % 50)) / ("small" + std::to_string(i) + ".txt");
                std::filesystem::create_directories(path.parent_path());
                std::ofstream(path) << "small file " << i << "\n";
            }
            for (int i = 0; i < 64; ++i) {
                const Bytes bytes = mixed(1 << 20, static_cast<std::uint32_t>(i + 1));
                std::ofstream out(src / ("big" + std::to_string(i) + ".bin"), std::ios::binary);
                out.write(reinterpret_cast<const char*>(bytes.data()),
                          static_cast<std::streamsize>(bytes.size()));
            }
            // Zipping from inside src stores names relative to it, so a large file is found as
            // big0.bin, as listed in big_members.
            const std::string command =
                "cd '" + src.string() + "' && zip -q -r -X -6 ../many.zip . >/dev/null";
            if (std::system(command.c_str()) != 0) {
                throw std::runtime_error("zip failed (is Info-ZIP zip installed?)");
            }
        }
        // Stands outside the check above because the names are needed for a reused archive too.
        for (int i = 0; i < 64; ++i) {
            f.big_members.push_back("big" + std::to_string(i) + ".bin");
        }
        return f;
    }();
    return fixture;
}

void BM_ZipOpenOurs(benchmark::State& state) {
    const auto& f = archive_fixture();
    for (auto _ : state) {
        auto archive = mods::read_zip_directory(f.archive);
        benchmark::DoNotOptimize(archive->members.size());
    }
}
BENCHMARK(BM_ZipOpenOurs)->Unit(benchmark::kMillisecond);

void BM_ZipOpenLibzip(benchmark::State& state) {
    const auto& f = archive_fixture();
    for (auto _ : state) {
        int error = 0;
        zip_t* archive = zip_open(f.archive.c_str(), ZIP_RDONLY, &error);
        if (archive == nullptr) {
            state.SkipWithError("libzip cannot open the archive");
            return;
        }
        benchmark::DoNotOptimize(zip_get_num_entries(archive, 0));
        zip_discard(archive);
    }
}
BENCHMARK(BM_ZipOpenLibzip)->Unit(benchmark::kMillisecond);

void BM_ZipRead64MiBOurs(benchmark::State& state) {
    const auto& f = archive_fixture();
    const auto archive = mods::read_zip_directory(f.archive);
    std::vector<const mods::ZipArchive::Member*> members;
    // The members are looked up before the loop, so the timing covers reading and inflating but no
    // name search.
    for (const auto& name : f.big_members) {
        members.push_back(archive->find_member(name));
    }
    for (auto _ : state) {
        for (const auto* member : members) {
            auto bytes = mods::read_member_bytes(*archive, *member);
            benchmark::DoNotOptimize(bytes.data());
        }
    }
    // Counts the 64 MiB of unpacked bytes, not the packed size.
    state.SetBytesProcessed(state.iterations() * 64 * (1 << 20));
}
BENCHMARK(BM_ZipRead64MiBOurs)->Unit(benchmark::kMillisecond);

void BM_ZipRead64MiBLibzip(benchmark::State& state) {
    const auto& f = archive_fixture();
    int error = 0;
    zip_t* archive = zip_open(f.archive.c_str(), ZIP_RDONLY, &error);
    std::vector<zip_uint64_t> indexes;
    for (const auto& name : f.big_members) {
        indexes.push_back(static_cast<zip_uint64_t>(zip_name_locate(archive, name.c_str(), 0)));
    }
    for (auto _ : state) {
        for (const zip_uint64_t index : indexes) {
            zip_stat_t stat;
            // Supplies the unpacked size, which the buffer needs before the read.
            zip_stat_index(archive, index, 0, &stat);
            Bytes bytes(stat.size);  // as a reader of a whole member would
            zip_file_t* file = zip_fopen_index(archive, index, 0);
            zip_fread(file, bytes.data(), stat.size);
            zip_fclose(file);
            benchmark::DoNotOptimize(bytes.data());
        }
    }
    // Closes the archive without writing anything back.
    zip_discard(archive);
    state.SetBytesProcessed(state.iterations() * 64 * (1 << 20));
}
BENCHMARK(BM_ZipRead64MiBLibzip)->Unit(benchmark::kMillisecond);

// ---- Deflate ---------------------------------------------------------------

const Bytes& deflate_input() {
    static const Bytes bytes = mixed(64 << 20, 77);
    return bytes;
}

void BM_DeflateFixedOurs(benchmark::State& state) {
    const Bytes& input = deflate_input();
    std::size_t size = 0;
    for (auto _ : state) {
        size = mods::deflate_fixed(input).size();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
    state.counters["out_MiB"] = static_cast<double>(size) / (1 << 20);
}
BENCHMARK(BM_DeflateFixedOurs)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DeflateFixedZlib(benchmark::State& state) {
    const Bytes& input = deflate_input();
    std::size_t size = 0;
    // A single deflate call with Z_FINISH completes only if all the output fits, so the buffer is
    // sized for the whole result before the loop.
    Bytes out(compressBound(static_cast<uLong>(input.size())) + 1024);
    for (auto _ : state) {
        z_stream stream{};
        // The negative window size asks for raw deflate data with no zlib header or checksum, and
        // Z_FIXED keeps dynamic Huffman codes out.
        deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_FIXED);
        // zlib declares next_in without const by default; deflate only reads through it.
        stream.next_in = const_cast<Bytef*>(input.data());
        stream.avail_in = static_cast<uInt>(input.size());
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        deflate(&stream, Z_FINISH);
        size = stream.total_out;
        deflateEnd(&stream);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
    state.counters["out_MiB"] = static_cast<double>(size) / (1 << 20);
}
BENCHMARK(BM_DeflateFixedZlib)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
