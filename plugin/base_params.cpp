// Base's side of the parameter table: the builders a plugin's constructor calls, each entry's
// listing with the SDK's manager, and the host's setters and getters.
#include "plugin/base.h"

namespace tmz {

int Base::addFloat(const std::string& name, float defaultValue, float minValue, float maxValue) {
    ParamSpec spec;
    spec.type = ffgl::kTypeStandard;
    spec.name = name;
    spec.defaultValue = defaultValue;
    spec.minValue = minValue;
    spec.maxValue = maxValue;
    return addParam(spec);
}

int Base::addInt(const std::string& name, int defaultValue, int minValue, int maxValue) {
    ParamSpec spec;
    spec.type = ffgl::kTypeInteger;
    spec.name = name;
    spec.defaultValue = static_cast<float>(defaultValue);
    spec.minValue = static_cast<float>(minValue);
    spec.maxValue = static_cast<float>(maxValue);
    spec.isInteger = true;
    return addParam(spec);
}

int Base::addBool(const std::string& name, bool defaultValue) {
    ParamSpec spec;
    spec.type = ffgl::kTypeBoolean;
    spec.name = name;
    spec.defaultValue = defaultValue ? 1.0f : 0.0f;
    return addParam(spec);
}

int Base::addEvent(const std::string& name) {
    ParamSpec spec;
    spec.type = ffgl::kTypeEvent;
    spec.name = name;
    return addParam(spec);
}

int Base::addOption(const std::string& name, const std::vector<std::string>& options, int defaultIndex) {
    ParamSpec spec;
    spec.type = ffgl::kTypeOption;
    spec.name = name;
    spec.options = options;
    spec.defaultValue = static_cast<float>(defaultIndex);
    spec.maxValue = static_cast<float>(options.empty() ? 0 : options.size() - 1);
    return addParam(spec);
}

int Base::addText(const std::string& name, const std::string& defaultText) {
    ParamSpec spec;
    spec.type = ffgl::kTypeText;
    spec.name = name;
    spec.defaultText = defaultText;
    return addParam(spec);
}

int Base::addFile(const std::string& name, const std::vector<std::string>& extensions) {
    ParamSpec spec;
    spec.type = ffgl::kTypeFile;
    spec.name = name;
    spec.extensions = extensions;
    return addParam(spec);
}

int Base::addParam(const ParamSpec& given) {
    ParamSpec spec = given;
    spec.group = currentGroup;
    const uint32_t index = params.size();
    switch (spec.type) {
        case ffgl::kTypeBoolean:
        case ffgl::kTypeEvent:
            SetParamInfo(index, spec.name.c_str(), spec.type, spec.defaultValue > 0.5f);
            break;
        case ffgl::kTypeStandard:
        case ffgl::kTypeInteger:
            SetParamInfo(index, spec.name.c_str(), spec.type, spec.defaultValue);
            SetParamRange(index, spec.minValue, spec.maxValue);
            break;
        case ffgl::kTypeOption:
            SetOptionParamInfo(index, spec.name.c_str(), static_cast<uint32_t>(spec.options.size()),
                               spec.defaultValue);
            for (size_t i = 0; i < spec.options.size(); ++i)
                SetParamElementInfo(index, static_cast<uint32_t>(i), spec.options[i].c_str(), static_cast<float>(i));
            break;
        case ffgl::kTypeFile:
            SetFileParamInfo(index, spec.name.c_str(), spec.extensions, "");
            break;
        default:
            SetParamInfo(index, spec.name.c_str(), spec.type, spec.defaultText.c_str());
            break;
    }
    if (!spec.group.empty()) SetParamGroup(index, spec.group.c_str());
    return params.add(std::move(spec));
}

FFResult Base::SetFloatParameter(uint32_t index, float value) {
    return params.setFloat(index, value) ? FF_SUCCESS : FF_FAIL;
}

float Base::GetFloatParameter(uint32_t index) { return params.getFloat(index); }

FFResult Base::SetTextParameter(uint32_t index, const char* value) {
    return params.setText(index, value) ? FF_SUCCESS : FF_FAIL;
}

const char* Base::GetTextParameter(uint32_t index) { return params.getText(index); }

const char* Base::GetParameterDisplay(uint32_t index) { return params.display(index); }

}  // namespace tmz
