#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Memory for the few large buffers of picture work (a picture's file, its pixels, the scaler's
// work) that goes back to the system the moment it is freed. The server keeps freed heap blocks of
// up to 32 MiB for its requests (see keep_freed_memory in server_main.cpp), and each thread that
// allocates gets a heap of its own: such a block freed by a scan reader stays resident with that
// reader, where no budget of the picture work sees it, until the same reader needs it again.
namespace quillet::io {

// Bytes of a fixed size, not initialised. From kMappedBytes up they are pages mapped for this
// buffer alone, made at once (in huge pages where the system allows), and unmapped when it is
// destroyed; smaller ones come from the heap, which keeps them for the next buffer. Fresh pages
// cost their making each time where the heap's are reused: for a cover of the common size, whose
// buffers are all smaller, that would have doubled the time of its work. Move-only; any thread.
class PageBuffer {
  public:
    static constexpr std::size_t kMappedBytes = std::size_t{4} << 20;

    PageBuffer() = default;
    // Throws std::bad_alloc when the memory cannot be had.
    explicit PageBuffer(std::size_t size);
    ~PageBuffer();
    PageBuffer(PageBuffer&& other) noexcept;
    PageBuffer& operator=(PageBuffer&& other) noexcept;
    PageBuffer(const PageBuffer&) = delete;
    PageBuffer& operator=(const PageBuffer&) = delete;

    // Pages of its own (from kMappedBytes up), which start as zeros.
    bool mapped() const { return size_ >= kMappedBytes; }
    std::uint8_t* data() { return data_; }
    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::span<std::uint8_t> bytes() { return {data_, size_}; }
    std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

  private:
    void free();

    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

// Hands the whole pages inside `bytes` back to the system at once (the partial pages at its ends
// stay); they read as zeros afterwards. For a large heap block about to be freed whose allocation
// is not ours to choose (a vector a reader returns): the heap keeps the block, not its pages.
// Nothing for blocks under PageBuffer::kMappedBytes, whose pages the heap reuses soon enough.
void release_pages(std::span<std::uint8_t> bytes);

}  // namespace quillet::io
