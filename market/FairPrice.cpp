#include "market/FairPrice.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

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

struct Sample
{
    double age;
    double logDistance;
    double logPrice;
};

// Least squares of logPrice on [1, age, logDistance] (the last left out
// when not useMileage) over the samples marked in use. Empty when the system
// is singular (a single age, a single mileage).
std::optional<std::array<double, 3>> leastSquares(const std::vector<Sample>& s, const std::vector<char>& use,
                                                  bool useMileage)
{
    const int p = useMileage ? 3 : 2;
    // Centred, so that the sums stay well conditioned.
    double n = 0, ma = 0, ml = 0, my = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (!use[i])
            continue;
        n += 1;
        ma += s[i].age;
        ml += s[i].logDistance;
        my += s[i].logPrice;
    }
    if (n < p + 1)
        return std::nullopt;
    ma /= n;
    ml /= n;
    my /= n;
    double m[2][3] = {{0, 0, 0}, {0, 0, 0}}; // [row][col] of the 2x2 system plus its right side
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (!use[i])
            continue;
        const double x[2] = {s[i].age - ma, s[i].logDistance - ml};
        const double y = s[i].logPrice - my;
        for (int r = 0; r < p - 1; ++r) {
            for (int c = 0; c < p - 1; ++c)
                m[r][c] += x[r] * x[c];
            m[r][2] += x[r] * y;
        }
    }
    double bAge = 0, bDistance = 0;
    if (p == 3) {
        const double det = m[0][0] * m[1][1] - m[0][1] * m[1][0];
        if (!(std::abs(det) > 1e-9 * std::max(1.0, m[0][0] * m[1][1])))
            return std::nullopt;
        bAge = (m[0][2] * m[1][1] - m[0][1] * m[1][2]) / det;
        bDistance = (m[0][0] * m[1][2] - m[1][0] * m[0][2]) / det;
    } else {
        if (!(m[0][0] > 1e-9))
            return std::nullopt;
        bAge = m[0][2] / m[0][0];
    }
    return std::array<double, 3>{my - bAge * ma - bDistance * ml, bAge, bDistance};
}

// A trimmed least squares: fit, leave out the worst-fitting share, fit again,
// until the ads left out no longer change.
std::optional<std::array<double, 3>> trimmedFit(const std::vector<Sample>& s, double trimmed, bool useMileage)
{
    std::vector<char> use(s.size(), 1);
    std::optional<std::array<double, 3>> beta;
    std::vector<double> residual(s.size());
    std::vector<double> sorted;
    for (int round = 0; round < 6; ++round) {
        beta = leastSquares(s, use, useMileage);
        if (!beta)
            return beta;
        for (std::size_t i = 0; i < s.size(); ++i)
            residual[i] = std::abs(s[i].logPrice - ((*beta)[0] + (*beta)[1] * s[i].age + (*beta)[2] * s[i].logDistance));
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

int CarAge(const MarketAd& ad)
{
    if (ad.adYear <= 0 || !hasValue(ad.year))
        return -1;
    return std::clamp(ad.adYear - static_cast<int>(std::lround(ad.year)), 0, 60);
}

std::vector<double> EstimateFairPrices(const std::vector<MarketAd>& ads, const FairPriceRules& rules)
{
    std::vector<double> fair(ads.size(), kNoValue);
    // The ads of each model, in the order of the table.
    int models = 0;
    for (const MarketAd& a : ads)
        models = std::max(models, a.model + 1);
    std::vector<std::vector<std::size_t>> byModel(static_cast<std::size_t>(models));
    for (std::size_t i = 0; i < ads.size(); ++i)
        if (ads[i].model >= 0 && CarAge(ads[i]) >= 0)
            byModel[static_cast<std::size_t>(ads[i].model)].push_back(i);

    std::vector<Sample> samples;
    std::vector<double> offsets;
    for (const std::vector<std::size_t>& members : byModel) {
        if (members.empty())
            continue;
        // A missing mileage is taken as the model's typical mileage for the
        // car's age: the median, over its ads with one, of mileage per year
        // of age (counting the first year).
        offsets.clear();
        for (std::size_t i : members) {
            const MarketAd& a = ads[i];
            if (hasValue(a.distance) && a.distance >= 0)
                offsets.push_back(std::log(std::max(a.distance, kLeastDistance)) - std::log(CarAge(a) + 1.0));
        }
        const bool useMileage = !offsets.empty();
        const double offset = useMileage ? medianOf(offsets) : 0;
        auto sampleOf = [&](const MarketAd& a) {
            const double age = CarAge(a);
            const double logDistance = !useMileage ? 0
                                       : hasValue(a.distance) && a.distance >= 0
                                           ? std::log(std::max(a.distance, kLeastDistance))
                                           : std::log(age + 1) + offset;
            return Sample{age, logDistance, hasValue(a.priceUsd) && a.priceUsd > 0 ? std::log(a.priceUsd) : kNoValue};
        };

        samples.clear();
        std::vector<int> ages;
        for (std::size_t i : members) {
            const Sample s = sampleOf(ads[i]);
            if (hasValue(s.logPrice)) {
                samples.push_back(s);
                ages.push_back(static_cast<int>(s.age));
            }
        }
        std::sort(ages.begin(), ages.end());
        const auto distinctAges = std::unique(ages.begin(), ages.end()) - ages.begin();
        std::optional<std::array<double, 3>> beta;
        if (static_cast<int>(samples.size()) >= rules.fitMinAds && distinctAges >= 3) {
            beta = trimmedFit(samples, rules.trimmed, useMileage);
            if (!beta && useMileage)
                beta = trimmedFit(samples, rules.trimmed, false);
        }
        if (beta) {
            for (std::size_t i : members) {
                const Sample s = sampleOf(ads[i]);
                fair[i] = std::round(std::exp((*beta)[0] + (*beta)[1] * s.age + (*beta)[2] * s.logDistance));
            }
            continue;
        }
        // Too few for a fit: the median of the same Year.
        std::vector<std::size_t> sameYear = members;
        std::stable_sort(sameYear.begin(), sameYear.end(),
                         [&](std::size_t a, std::size_t b) { return ads[a].year < ads[b].year; });
        std::vector<double> prices;
        for (std::size_t from = 0; from < sameYear.size();) {
            std::size_t to = from;
            prices.clear();
            while (to < sameYear.size() && ads[sameYear[to]].year == ads[sameYear[from]].year) {
                const MarketAd& a = ads[sameYear[to]];
                if (hasValue(a.priceUsd) && a.priceUsd > 0)
                    prices.push_back(a.priceUsd);
                ++to;
            }
            if (static_cast<int>(prices.size()) >= rules.medianMinAds) {
                const double median = std::round(medianOf(prices));
                for (std::size_t k = from; k < to; ++k)
                    fair[sameYear[k]] = median;
            }
            from = to;
        }
    }
    return fair;
}
