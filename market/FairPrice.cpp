#include "market/FairPrice.h"

#include <algorithm>
#include <atomic>
#include <array>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <optional>
#include <thread>

namespace {

double medianOf(std::vector<double> values)
{
    const std::size_t n = values.size();
    const auto mid = values.begin() + static_cast<std::ptrdiff_t>(n / 2);
    std::nth_element(values.begin(), mid, values.end());
    const double upper = *mid;
    if (n % 2 == 1)
        return upper;
    return (*std::max_element(values.begin(), mid) + upper) / 2;
}

// Mileages below this count as this: a new car's few kilometres say nothing
// a thousand do not.
constexpr double kLeastDistance = 1000;
// How many ads of one age make a typical mileage for that age.
constexpr std::size_t kLeastSameAge = 5;

// The features of an ad: age, log mileage and mileage in 100,000 km (the
// last lets the effect of mileage grow with it), and its log price.
constexpr int kFeatures = 3;
struct Sample
{
    std::array<double, kFeatures> x;
    double logPrice;
};
using Fit = std::array<double, kFeatures + 1>; // the constant, then one factor per feature

double predict(const Fit& b, const Sample& s)
{
    double v = b[0];
    for (int f = 0; f < kFeatures; ++f)
        v += b[static_cast<std::size_t>(f) + 1] * s.x[static_cast<std::size_t>(f)];
    return v;
}

// Least squares of logPrice on the first `features` features over the
// samples marked in use. Empty when the system is singular (a single age,
// mileages that do not vary).
std::optional<Fit> leastSquares(const std::vector<Sample>& s, const std::vector<char>& use, int features)
{
    // Centred, so that the sums stay well conditioned.
    double n = 0, my = 0;
    std::array<double, kFeatures> mx{};
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (!use[i])
            continue;
        n += 1;
        my += s[i].logPrice;
        for (int f = 0; f < features; ++f)
            mx[static_cast<std::size_t>(f)] += s[i].x[static_cast<std::size_t>(f)];
    }
    if (n < features + 2)
        return std::nullopt;
    my /= n;
    for (double& m : mx)
        m /= n;
    // The normal equations, with the right side as the last column.
    double a[kFeatures][kFeatures + 1] = {};
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (!use[i])
            continue;
        double x[kFeatures];
        for (int f = 0; f < features; ++f)
            x[f] = s[i].x[static_cast<std::size_t>(f)] - mx[static_cast<std::size_t>(f)];
        const double y = s[i].logPrice - my;
        for (int r = 0; r < features; ++r) {
            for (int c = 0; c < features; ++c)
                a[r][c] += x[r] * x[c];
            a[r][features] += x[r] * y;
        }
    }
    // Gaussian elimination with partial pivoting.
    double scale = 0;
    for (int r = 0; r < features; ++r)
        scale = std::max(scale, a[r][r]);
    for (int c = 0; c < features; ++c) {
        int pivot = c;
        for (int r = c + 1; r < features; ++r)
            if (std::abs(a[r][c]) > std::abs(a[pivot][c]))
                pivot = r;
        if (!(std::abs(a[pivot][c]) > 1e-9 * std::max(scale, 1e-12)))
            return std::nullopt;
        for (int k = 0; k <= features; ++k)
            std::swap(a[c][k], a[pivot][k]);
        for (int r = 0; r < features; ++r) {
            if (r == c)
                continue;
            const double m = a[r][c] / a[c][c];
            for (int k = c; k <= features; ++k)
                a[r][k] -= m * a[c][k];
        }
    }
    Fit b{};
    double constant = my;
    for (int f = 0; f < features; ++f) {
        b[static_cast<std::size_t>(f) + 1] = a[f][features] / a[f][f];
        constant -= b[static_cast<std::size_t>(f) + 1] * mx[static_cast<std::size_t>(f)];
    }
    b[0] = constant;
    return b;
}

// A trimmed least squares: fit, leave out the worst-fitting share, fit again,
// until the ads left out no longer change.
std::optional<Fit> trimmedFit(const std::vector<Sample>& s, double trimmed, int features)
{
    std::vector<char> use(s.size(), 1);
    std::optional<Fit> beta;
    std::vector<double> residual(s.size());
    std::vector<double> sorted;
    for (int round = 0; round < 8; ++round) {
        beta = leastSquares(s, use, features);
        if (!beta)
            return beta;
        for (std::size_t i = 0; i < s.size(); ++i)
            residual[i] = std::abs(s[i].logPrice - predict(*beta, s[i]));
        sorted = residual;
        const auto keep = static_cast<std::size_t>(std::ceil(static_cast<double>(s.size()) * (1 - trimmed)));
        const auto limit = sorted.begin() + static_cast<std::ptrdiff_t>(std::clamp<std::size_t>(keep, 1, s.size()) - 1);
        std::nth_element(sorted.begin(), limit, sorted.end());
        bool changed = false;
        for (std::size_t i = 0; i < s.size(); ++i) {
            const char now = residual[i] <= *limit ? 1 : 0;
            changed = changed || now != use[i];
            use[i] = now;
        }
        if (!changed)
            break;
    }
    return beta;
}

} // namespace

int carAge(const MarketAd& ad)
{
    // A Year outside any car's is a typing error, not an age.
    if (ad.adYear <= 0 || !(ad.year > 1800 && ad.year < 2200))
        return -1;
    return std::clamp(ad.adYear - static_cast<int>(std::lround(ad.year)), 0, 60);
}

namespace {

// What the estimate reads of one ad, gathered once per model.
struct ModelAd
{
    int age;
    double distance;
    double priceUsd;
    double year;
};

// The fair prices of the ads of one model.
void estimateModel(const std::vector<std::uint32_t>& members, const std::vector<MarketAd>& ads,
                   const FairPriceRules& rules, std::vector<double>& fair)
{
    std::vector<ModelAd> cars;
    cars.reserve(members.size());
    for (const std::uint32_t i : members)
        cars.push_back({carAge(ads[i]), ads[i].distance, ads[i].priceUsd, ads[i].year});

    // A missing mileage is taken as the model's typical mileage for the
    // car's age: the median of its ads of that age that give one, when
    // there are at least kLeastSameAge of them, else the median, over
    // all its ads that give one, of mileage per year of age (counting the
    // first year) times the car's years.
    bool useMileage = false;
    double offset = 0;
    std::array<double, 61> typical; // by age
    typical.fill(kNoValue);
    {
        // Their arrays freed before the fit makes its own.
        std::vector<double> offsets;
        std::vector<std::pair<int, double>> sameAge; // (age, log mileage)
        for (const ModelAd& c : cars) {
            if (hasValue(c.distance) && c.distance >= 0) {
                const double logDistance = std::log(std::max(c.distance, kLeastDistance));
                offsets.push_back(logDistance - std::log(c.age + 1.0));
                sameAge.emplace_back(c.age, logDistance);
            }
        }
        useMileage = !offsets.empty();
        offset = useMileage ? medianOf(offsets) : 0;
        std::sort(sameAge.begin(), sameAge.end());
        std::vector<double> logs;
        for (std::size_t from = 0; from < sameAge.size();) {
            std::size_t to = from;
            logs.clear();
            while (to < sameAge.size() && sameAge[to].first == sameAge[from].first)
                logs.push_back(sameAge[to++].second);
            if (logs.size() >= kLeastSameAge)
                typical[static_cast<std::size_t>(sameAge[from].first)] = medianOf(logs);
            from = to;
        }
    }
    // An ad's features, worked out again where needed rather than kept for
    // every ad; the priced ones are the fit's samples.
    auto featuresOf = [&](const ModelAd& c) -> Sample {
        const auto age = static_cast<std::size_t>(c.age);
        const double logDistance = !useMileage ? 0
                                   : hasValue(c.distance) && c.distance >= 0
                                       ? std::log(std::max(c.distance, kLeastDistance))
                                   : hasValue(typical[age]) ? typical[age]
                                                            : std::log(c.age + 1.0) + offset;
        return {{static_cast<double>(c.age), logDistance, std::exp(logDistance) / 100000},
                hasValue(c.priceUsd) && c.priceUsd > 0 ? std::log(c.priceUsd) : kNoValue};
    };
    std::vector<Sample> samples;
    samples.reserve(static_cast<std::size_t>(std::count_if(
        cars.begin(), cars.end(), [](const ModelAd& c) { return hasValue(c.priceUsd) && c.priceUsd > 0; })));
    std::vector<char> agesSeen(61, 0);
    int distinctAges = 0;
    for (const ModelAd& c : cars) {
        const auto age = static_cast<std::size_t>(c.age);
        const Sample s = featuresOf(c);
        if (hasValue(s.logPrice)) {
            samples.push_back(s);
            if (!agesSeen[age]) {
                agesSeen[age] = 1;
                ++distinctAges;
            }
        }
    }
    std::optional<Fit> beta;
    if (static_cast<int>(samples.size()) >= rules.fitMinAds && distinctAges >= 3) {
        // The mileage terms are left out, the last first, when they do
        // not vary enough to be told apart.
        for (int features = useMileage ? kFeatures : 1; !beta && features >= 1; --features)
            beta = trimmedFit(samples, rules.trimmed, features);
    }
    if (beta) {
        for (std::size_t k = 0; k < members.size(); ++k)
            fair[members[k]] = std::round(std::exp(predict(*beta, featuresOf(cars[k]))));
        return;
    }
    // Too few for a fit: the median of the same Year.
    std::vector<std::size_t> sameYear(cars.size());
    std::iota(sameYear.begin(), sameYear.end(), std::size_t(0));
    std::stable_sort(sameYear.begin(), sameYear.end(),
                     [&](std::size_t x, std::size_t y) { return cars[x].year < cars[y].year; });
    std::vector<double> prices;
    for (std::size_t from = 0; from < sameYear.size();) {
        std::size_t to = from;
        prices.clear();
        while (to < sameYear.size() && cars[sameYear[to]].year == cars[sameYear[from]].year) {
            const ModelAd& c = cars[sameYear[to]];
            if (hasValue(c.priceUsd) && c.priceUsd > 0)
                prices.push_back(c.priceUsd);
            ++to;
        }
        if (static_cast<int>(prices.size()) >= rules.medianMinAds) {
            const double median = std::round(medianOf(prices));
            for (std::size_t k = from; k < to; ++k)
                fair[members[sameYear[k]]] = median;
        }
        from = to;
    }
}

} // namespace

std::vector<double> estimateFairPrices(const std::vector<MarketAd>& ads, const FairPriceRules& rules, int threads)
{
    std::vector<double> fair(ads.size(), kNoValue);
    // The ads of each model, in the order of the table.
    int models = 0;
    for (const MarketAd& a : ads)
        models = std::max(models, a.model + 1);
    // Each model's list made its size at once: a million ads grow no list
    // to twice theirs.
    auto counted = [&](const MarketAd& a) { return a.model >= 0 && carAge(a) >= 0; };
    std::vector<std::size_t> sizes(static_cast<std::size_t>(models), 0);
    for (const MarketAd& a : ads)
        if (counted(a))
            ++sizes[static_cast<std::size_t>(a.model)];
    std::vector<std::vector<std::uint32_t>> byModel(static_cast<std::size_t>(models));
    for (std::size_t m = 0; m < byModel.size(); ++m)
        byModel[m].reserve(sizes[m]);
    for (std::size_t i = 0; i < ads.size(); ++i)
        if (counted(ads[i]))
            byModel[static_cast<std::size_t>(ads[i].model)].push_back(static_cast<std::uint32_t>(i));

    // The models, the largest first, shared out to the workers as they come
    // free; each writes the fair prices of its own model's ads only.
    std::vector<std::size_t> queue;
    for (std::size_t m = 0; m < byModel.size(); ++m)
        if (!byModel[m].empty())
            queue.push_back(m);
    std::sort(queue.begin(), queue.end(),
              [&](std::size_t a, std::size_t b) { return byModel[a].size() > byModel[b].size(); });
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t k = next++; k < queue.size(); k = next++)
            estimateModel(byModel[queue[k]], ads, rules, fair);
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < std::min<int>(threads, static_cast<int>(queue.size())); ++t)
        helpers.emplace_back(work);
    work();
    for (std::thread& t : helpers)
        t.join();
    return fair;
}
