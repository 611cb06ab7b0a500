"""Flags and the tool-path build setting of the Bazel build."""

# The language level and warnings of every target, as in the CMake build.
ZL_COPTS = ["-std=c++20", "-Wall", "-Wextra"]

ZL_LINKOPTS = ["-pthread"]

def _tool_path_setting_impl(ctx):
    return [platform_common.TemplateVariableInfo({
        "ZELVANE_TOOL_PATH": ctx.build_setting_value,
    })]

# tool_path_setting: a string flag (--//:zelvane_tool_path=...) that gives
# the rules that name it in `toolchains` the make variable
# $(ZELVANE_TOOL_PATH): the absolute path of the zelvane executable the
# program runs when ZELVANE_TOOL is not set.
tool_path_setting = rule(
    implementation = _tool_path_setting_impl,
    build_setting = config.string(flag = True),
)
