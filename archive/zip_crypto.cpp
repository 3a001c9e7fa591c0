/*
 * Implements the traditional PKWARE zip cipher. Three 32-bit keys are first fed each password
 * byte, streamByte derives a keystream byte from the third key, and each processed byte then
 * updates the keys with its plaintext value. Because decrypt and encrypt both update with
 * plaintext, one object must see every byte of an entry in order.
 */
#include "archive/zip_crypto.h"

#include <zlib.h>

namespace qav::archive {
namespace {

// One step of the CRC-32 register, without the pre- and post-inversion of a full CRC.
std::uint32_t crcStep(std::uint32_t crc, std::uint8_t b) {
    // zlib's CRC-32 table, fetched once on first use.
    static const z_crc_t* table = get_crc_table();
    return (crc >> 8) ^ static_cast<std::uint32_t>(table[(crc ^ b) & 0xFFu]);
}

} // namespace

ZipCryptoKeys::ZipCryptoKeys(std::string_view password) {
    for (char c : password)
        update(static_cast<std::uint8_t>(c));
}

std::uint8_t ZipCryptoKeys::streamByte() const {
    // Only the low 16 bits of key2 feed the keystream byte.
    const std::uint32_t temp = (m_key2 & 0xFFFFu) | 2u;
    return static_cast<std::uint8_t>(((temp * (temp ^ 1u)) >> 8) & 0xFFu);
}

void ZipCryptoKeys::update(std::uint8_t plain) {
    m_key0 = crcStep(m_key0, plain);
    // 134775813 is the multiplier of the linear congruential step that the cipher defines.
    m_key1 = (m_key1 + (m_key0 & 0xFFu)) * 134775813u + 1u;
    m_key2 = crcStep(m_key2, static_cast<std::uint8_t>(m_key1 >> 24));
}

void ZipCryptoKeys::decrypt(char* data, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const auto plain = static_cast<std::uint8_t>(static_cast<std::uint8_t>(data[i]) ^ streamByte());
        // The keys advance with the decrypted byte, so decryption must XOR first and update after.
        update(plain);
        data[i] = static_cast<char>(plain);
    }
}

void ZipCryptoKeys::encrypt(char* data, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const auto plain = static_cast<std::uint8_t>(data[i]);
        // The keystream byte is taken before the update, as in decrypt, so both directions stay in
        // step.
        const std::uint8_t k = streamByte();
        update(plain);
        data[i] = static_cast<char>(plain ^ k);
    }
}

} // namespace qav::archive
