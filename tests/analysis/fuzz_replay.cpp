// The fuzz target's checks as an ordinary test, for builds without libFuzzer:
// the seed inputs, then a few thousand inputs made from them by a fixed-seed
// generator (cut, spliced, bytes changed).
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cstdint>
#include <cstdio>

// The function libFuzzer calls for each input. Its result is ignored here, so a failed check must
// end the process itself for this test to fail.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main()
{
    QList<QByteArray> seeds;
    const QDir dir(QStringLiteral(KARVISTA_SOURCE_DIR "/fuzz/corpus"));
    for (const QString& name : dir.entryList(QDir::Files)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            seeds.append(f.readAll());
    }
    // Without seeds the loops would test nothing, and the picks below need at least one.
    if (seeds.isEmpty()) {
        std::fprintf(stderr, "no seed inputs in %s\n", qPrintable(dir.path()));
        return 1;
    }
    auto run = [](const QByteArray& input) {
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.constData()),
                               static_cast<std::size_t>(input.size()));
    };
    for (const QByteArray& s : seeds)
        run(s);
    static const char pieces[] = "*?#[]!-,. 0123456789аяАЯёЁ()т.руб$у.е.";
    // The constant seed makes every run try the same variants as long as the corpus is unchanged.
    QRandomGenerator rng(7);
    for (int i = 0; i < 3000; ++i) {
        QByteArray input = seeds.at(rng.bounded(static_cast<int>(seeds.size())));
        const int edits = 1 + rng.bounded(6);
        for (int e = 0; e < edits && !input.isEmpty(); ++e) {
            // Starts at 1 to leave the first byte, the mode, alone. For 10 bytes it gives 1 to 9;
            // for a single byte it gives 1, just past the end, hence the size check before
            // overwriting.
            const int at = 1 + rng.bounded(static_cast<int>(qMax<qsizetype>(1, input.size() - 1)));
            switch (rng.bounded(4)) {
            case 0:
                // Picks single bytes, leaving out the terminator, so half of a two-byte Cyrillic
                // letter may go in and break the UTF-8.
                input.insert(at, pieces[rng.bounded(static_cast<int>(sizeof pieces - 1))]);
                break;
            case 1:
                input.remove(at, 1 + rng.bounded(4));
                break;
            case 2:
                // Takes up to 40 bytes of another seed, without its mode byte.
                input.insert(at, seeds.at(rng.bounded(static_cast<int>(seeds.size()))).mid(1, 40));
                break;
            default:
                if (at < input.size())
                    input[at] = static_cast<char>(rng.bounded(256));
                break;
            }
        }
        if (rng.bounded(4) == 0)
            input[0] = static_cast<char>(rng.bounded(3)); // another mode
        run(input);
    }
    std::printf("%lld seed inputs and 3000 variants passed\n", static_cast<long long>(seeds.size()));
    return 0;
}
