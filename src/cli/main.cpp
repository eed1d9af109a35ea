#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "cli.h"
#include "frame_store.h"

namespace {

// A batch run allocates hundreds of megabytes of pictures, index buffers and tables, frees them
// and allocates again. With the allocator's defaults every large block is a fresh mapping, and
// the kernel fills it 4 KiB at a time: saving 100 video frames took 55,000 page faults and most
// of its system time. So this process keeps its memory: one allocation arena for all threads,
// blocks up to 32 MiB from the heap, nothing handed back below 1 GiB, and the first 1 GiB of heap
// reserved at once and backed by 2 MiB pages where the kernel allows them. Every step is advice:
// when one is refused, the allocator works as it would have.
void PrepareBatchHeap()
{
    constexpr std::size_t HugePage = std::size_t(2) << 20;
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_TOP_PAD, 1 << 30);
    const auto Start = reinterpret_cast<std::uintptr_t>(sbrk(0));
    void* volatile First = std::malloc(1 << 20);  // grows the heap by the reserve; volatile keeps it
    std::free(First);
    const auto End = reinterpret_cast<std::uintptr_t>(sbrk(0));
    mallopt(M_TOP_PAD, 64 << 20);
    const std::uintptr_t From = (Start + HugePage - 1) / HugePage * HugePage;
    if (Start != std::uintptr_t(-1) && End > From)
        (void)madvise(reinterpret_cast<void*>(From), End - From, MADV_HUGEPAGE);
}

}  // namespace

int main(int argc, char** argv)
{
    PrepareBatchHeap();
    loomstep::TFrameStore::Default()->RemoveLeftovers();  // frames a run that crashed left behind
    loomstep::TFrameStore::Default()->SetMessageHandler(
        [](const std::string& Message) { std::cerr << "loomstep-cli: " << Message << '\n'; });
    return loomstep::RunCli(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
