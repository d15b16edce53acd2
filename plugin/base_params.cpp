// Base's side of the parameter table: each entry's listing with the SDK's manager, and the host's
// setters and getters.
#include "plugin/base.h"

namespace tmz {

int Base::addParam(ParamSpec spec) {
    // The table's size before the add becomes the index given to the SDK, so parameters are
    // numbered in the order the constructor lists them.
    const uint32_t index = params.size();
    const uint32_t type = static_cast<uint32_t>(spec.kind);
    switch (spec.kind) {
        case ParamKind::Bool:
        case ParamKind::Event:
            // A Bool or Event default above 0.5 counts as on.
            SetParamInfo(index, spec.name.c_str(), type, spec.defaultValue > 0.5f);
            break;
        case ParamKind::Float:
        case ParamKind::Int:
            SetParamInfo(index, spec.name.c_str(), type, spec.defaultValue);
            SetParamRange(index, spec.minValue, spec.maxValue);
            break;
        case ParamKind::Option:
            SetOptionParamInfo(index, spec.name.c_str(), static_cast<uint32_t>(spec.options.size()),
                               spec.defaultValue);
            for (size_t i = 0; i < spec.options.size(); ++i)
                SetParamElementInfo(index, static_cast<uint32_t>(i), spec.options[i].c_str(), static_cast<float>(i));
            break;
        case ParamKind::File:
            SetFileParamInfo(index, spec.name.c_str(), spec.options, "");
            break;
        case ParamKind::Text:
            SetParamInfo(index, spec.name.c_str(), type, spec.defaultText.c_str());
            break;
    }
    // The group is set only when one is named.
    if (!spec.group.empty()) SetParamGroup(index, spec.group.c_str());
    return params.add(std::move(spec));
}

FFResult Base::SetFloatParameter(uint32_t index, float value) {
    // FF_FAIL whenever setFloat returns false.
    return params.setFloat(index, value) ? FF_SUCCESS : FF_FAIL;
}

float Base::GetFloatParameter(uint32_t index) { return params.getFloat(index); }

FFResult Base::SetTextParameter(uint32_t index, const char* value) {
    return params.setText(index, value) ? FF_SUCCESS : FF_FAIL;
}

const char* Base::GetTextParameter(uint32_t index) { return params.getText(index); }

const char* Base::GetParameterDisplay(uint32_t index) { return params.display(index); }

}  // namespace tmz
