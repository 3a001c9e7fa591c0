#pragma once
// Traditional PKWARE encryption ("ZipCrypto") of zip entries: three 32-bit keys driven by the
// password and the plain bytes. Weak by today's standards; kept for compatibility.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qav::archive {

class ZipCryptoKeys {
public:
    /// Keys initialised from @p password (its bytes as given, UTF-8 here).
    explicit ZipCryptoKeys(std::string_view password);

    /// Deciphers @p n bytes in place.
    void decrypt(char* data, std::size_t n);
    /// Enciphers @p n bytes in place.
    void encrypt(char* data, std::size_t n);

private:
    std::uint8_t streamByte() const;
    void update(std::uint8_t plain);

    std::uint32_t m_key0 = 0x12345678;
    std::uint32_t m_key1 = 0x23456789;
    std::uint32_t m_key2 = 0x34567890;
};

} // namespace qav::archive
