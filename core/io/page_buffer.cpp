#include "core/io/page_buffer.hpp"

#include <errno.h>
#include <sys/mman.h>
#include <unistd.h>

#include <new>
#include <utility>

namespace quillet::io {

namespace {

std::size_t page_size() {
    static const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

}  // namespace

PageBuffer::PageBuffer(std::size_t size) : size_(size) {
    if (size >= kMappedBytes) {
        void* pages =
            ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED) throw std::bad_alloc();
        // Pages made one by one on first touch cost a fault each, which on a virtual machine more
        // than doubled the work of a 2000 × 2000 cover against the heap's reused pages; made at
        // once, in huge pages, they add about a tenth to it. Both are hints, which systems without
        // them refuse; only a want of memory counts.
        ::madvise(pages, size, MADV_HUGEPAGE);
        if (::madvise(pages, size, MADV_POPULATE_WRITE) != 0 && errno == ENOMEM) {
            ::munmap(pages, size);
            throw std::bad_alloc();
        }
        data_ = static_cast<std::uint8_t*>(pages);
    } else if (size > 0) {
        data_ = new std::uint8_t[size];
    }
}

PageBuffer::~PageBuffer() {
    free();
}

PageBuffer::PageBuffer(PageBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

PageBuffer& PageBuffer::operator=(PageBuffer&& other) noexcept {
    if (this != &other) {
        free();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void PageBuffer::free() {
    if (!data_) return;
    if (size_ >= kMappedBytes) {
        ::munmap(data_, size_);
    } else {
        delete[] data_;
    }
    data_ = nullptr;
    size_ = 0;
}

void release_pages(std::span<std::uint8_t> bytes) {
    if (bytes.size() < PageBuffer::kMappedBytes) return;
    const std::size_t page = page_size();
    const auto start = reinterpret_cast<std::uintptr_t>(bytes.data());
    const std::uintptr_t first = (start + page - 1) / page * page;
    const std::uintptr_t end = (start + bytes.size()) / page * page;
    if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
}

}  // namespace quillet::io
