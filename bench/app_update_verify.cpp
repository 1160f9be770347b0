// The application update's signature check streams the archive: a 256 MiB archive is verified in under 1% of
// the 360 s watchdog (3.6 s), and the peak memory growth (RSS high-water mark) stays under 16 MiB.
//
// budget: BM_VerifyReleaseSignature time < 3.6 s
// budget: BM_VerifyReleaseSignature peak_growth_KiB < 16384 KiB

#include "updates/packages/ReleaseArchive.h"

#include "BenchmarkMain.h"
#include <sodium.h>
#include <sys/resource.h>

#include <vector>

namespace {

// The kernel's mark never falls during the process's life, so two readings differ only by growth
// past the earlier peak.
long PeakRssKiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_VerifyReleaseSignature_256MiB(benchmark::State& state)
{
    // A repeated sodium_init returns 1, so only a negative result means failure.
    if (sodium_init() < 0)
        return plexo::bench::SkipCase(state, "libsodium");
    const auto root = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("plexo-bench-appverify");
    root.createDirectory();
    const auto archive = root.getChildFile("TALO_Plexo_MACOS.zip");
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    juce::MemoryBlock signature(crypto_sign_BYTES);
    {
        // Multi-part signing hashes the archive piece by piece; its signatures differ from those
        // of the one-shot crypto_sign_detached.
        crypto_sign_state signer;
        crypto_sign_init(&signer);
        juce::FileOutputStream out(archive);
        // JUCE opens an existing file at its end, so a leftover archive must be rewound and cut
        // before writing.
        out.setPosition(0);
        out.truncate();
        // Writing 1 MiB at a time keeps the setup from raising the peak and hiding the
        // verification's own growth.
        std::vector<unsigned char> chunk(1 << 20);
        for (int i = 0; i < 256; ++i)
        {
            // The chunk index shifts the pattern: byte 1 is 31 >> 3 = 3 in the first chunk, 38 >>
            // 3 = 4 in the second.
            for (size_t j = 0; j < chunk.size(); ++j)
                chunk[j] = static_cast<unsigned char>((j * 31 + size_t(i) * 7) >> 3);
            out.write(chunk.data(), chunk.size());
            crypto_sign_update(&signer, chunk.data(), chunk.size());
        }
        crypto_sign_final_create(&signer, static_cast<unsigned char*>(signature.getData()), nullptr, sk);
    }
    // Two hex digits per key byte, plus the terminating zero.
    char hex[2 * crypto_sign_PUBLICKEYBYTES + 1];
    sodium_bin2hex(hex, sizeof hex, pk, sizeof pk);
    const juce::String key(hex);

    const auto before = PeakRssKiB();
    for (auto _ : state)
        if (!plexo::VerifyReleaseSignature(archive, signature, key))
            state.SkipWithError("signature refused");
    // The growth spans all the iterations together, not one.
    state.counters["peak_growth_KiB"] = double(PeakRssKiB() - before);
    root.deleteRecursively();
}
BENCHMARK(BM_VerifyReleaseSignature_256MiB)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

PLEXO_BENCHMARK_MAIN();
