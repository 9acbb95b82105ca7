// Plural forms of counted nouns.
#include "text/plurals.h"

#include <vector>

namespace vt {

namespace {

// Replaces each "{a|b|...}" of `text` by alternative `pick(n)` where it has
// `forms` alternatives.
std::string choose(std::string_view text, std::size_t forms, std::size_t pick) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find('{', i);
        const std::size_t close = open == std::string_view::npos ? open : text.find('}', open);
        if (close == std::string_view::npos) break;
        out.append(text.substr(i, open - i));
        std::vector<std::string_view> alternatives;
        for (std::size_t from = open + 1;;) {
            const std::size_t bar = text.find('|', from);
            if (bar == std::string_view::npos || bar > close) {
                alternatives.push_back(text.substr(from, close - from));
                break;
            }
            alternatives.push_back(text.substr(from, bar - from));
            from = bar + 1;
        }
        if (alternatives.size() == forms)
            out.append(alternatives[pick]);
        else
            out.append(text.substr(open, close - open + 1));
        i = close + 1;
    }
    out.append(text.substr(std::min(i, text.size())));
    return out;
}

}  // namespace

PluralForm polishPluralForm(uint64_t count) {
    if (count == 1) return PluralForm::One;
    const uint64_t units = count % 10, tens = count % 100;
    if (units >= 2 && units <= 4 && !(tens >= 12 && tens <= 14)) return PluralForm::Few;
    return PluralForm::Many;
}

const char *polishForm(uint64_t count, const PolishForms &forms) {
    switch (polishPluralForm(count)) {
    case PluralForm::One: return forms.one;
    case PluralForm::Few: return forms.few;
    case PluralForm::Many: break;
    }
    return forms.many;
}

std::string countPl(uint64_t count, const PolishForms &forms) {
    return std::to_string(count) + " " + polishForm(count, forms);
}

std::string withPolishPlural(std::string_view text, uint64_t count) {
    return choose(text, 3, std::size_t(polishPluralForm(count)));
}

std::string withEnglishPlural(std::string_view text, uint64_t count) { return choose(text, 2, count == 1 ? 0 : 1); }

}  // namespace vt
