#pragma once
// SHA-256 (FIPS 180-4) and HMAC-SHA256 (RFC 2104), small enough to own: the device id needs a one-way hash.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace stampede::engine {

class Sha256 {
public:
    using Digest = std::array<std::uint8_t, 32>;

    Sha256();
    void Update(const void* data, std::size_t size);
    void Update(std::string_view text) { Update(text.data(), text.size()); }
    Digest Finish(); // the object is reset afterwards and can hash again

    static Digest Hash(std::string_view text);
    static Digest Hmac(std::string_view key, std::string_view message);
    static std::string Hex(const Digest& digest);

private:
    void Reset();
    void Block(const std::uint8_t* block);

    std::array<std::uint32_t, 8> state_{};
    std::array<std::uint8_t, 64> buffer_{};
    std::size_t buffered_ = 0;
    std::uint64_t totalBytes_ = 0;
};

} // namespace stampede::engine
