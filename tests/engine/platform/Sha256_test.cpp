/*
 * Checks SHA-256 and HMAC against known answers, and the piecewise interface against the one-shot
 * one. Hash and Hmac take a whole message, while an instance collects pieces through Update and
 * yields the digest from Finish, after which it can take a new message.
 */
#include "engine/platform/Sha256.h"

#include <gtest/gtest.h>

namespace stampede::engine {
namespace {

// Known answers from the published test vectors.
TEST(Sha256Test, MatchesPublishedDigests) {
    // The 56-byte message plus one padding byte and the 8-byte length makes 65, one too many for a
    // 64-byte block, so a second block is needed. The million bytes fill exactly 15625 blocks,
    // which leaves the padding a block of its own.
    struct Case {
        std::string message, digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmno"
         "pqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (auto& c : cases)
        EXPECT_EQ(Sha256::Hex(Sha256::Hash(c.message)), c.digest) << c.message.substr(0, 20);
}

TEST(Sha256Test, PiecewiseUpdatesMatchOneShot) {
    // Lengths around the 55/56/64-byte padding edges, fed in uneven pieces.
    for (std::size_t length : {0u, 1u, 55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 1000u}) {
        std::string message;
        for (std::size_t i = 0; i < length; ++i)
            message += char('a' + i % 26);
        Sha256 h;
        // The step runs from 1 to 13 and starts over, so pieces straddle the block boundaries at
        // varying offsets. pos moves by the old step before the step changes, and substr shortens
        // the last piece. Length 0 finishes without any Update.
        for (std::size_t pos = 0, step = 1; pos < length; pos += step, step = step % 13 + 1)
            h.Update(std::string_view(message).substr(pos, step));
        EXPECT_EQ(h.Finish(), Sha256::Hash(message)) << length;
        h.Update(message); // reusable after Finish
        EXPECT_EQ(h.Finish(), Sha256::Hash(message)) << length;
    }
}

TEST(Sha256Test, HmacMatchesPublishedValues) {
    // Keys of 20 and 4 bytes are padded to the 64-byte block, while the 131-byte key is too long
    // and has to be hashed first.
    struct Case {
        std::string key, message, mac;
    } cases[] = {
        {std::string(20, '\x0b'), "Hi There",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
    };
    for (auto& c : cases)
        EXPECT_EQ(Sha256::Hex(Sha256::Hmac(c.key, c.message)), c.mac) << c.message;
}

} // namespace
} // namespace stampede::engine
