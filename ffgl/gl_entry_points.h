// The OpenGL functions above 1.1 that the module calls, in one list. The start-up check walks it
// (gl_entry_points.cpp), so a context that lacks one refuses the instance instead of calling a
// null pointer later; GlEntryPoints (tests/ffgl) holds the code to it both ways. GL 1.1 itself is
// linked directly and needs no check.
#pragma once

#define TMZ_GL_ENTRY_POINTS(X)    \
    X(glActiveTexture)            \
    X(glAttachShader)             \
    X(glBindBuffer)               \
    X(glBindFramebuffer)          \
    X(glBindVertexArray)          \
    X(glBlendEquation)            \
    X(glBlendFuncSeparate)        \
    X(glBlitFramebuffer)          \
    X(glBufferData)               \
    X(glBufferSubData)            \
    X(glClearBufferfv)            \
    X(glCompileShader)            \
    X(glCreateProgram)            \
    X(glCreateShader)             \
    X(glDeleteBuffers)            \
    X(glDeleteFramebuffers)       \
    X(glDeleteProgram)            \
    X(glDeleteShader)             \
    X(glDeleteVertexArrays)       \
    X(glDetachShader)             \
    X(glEnableVertexAttribArray)  \
    X(glFramebufferTexture2D)     \
    X(glGenBuffers)               \
    X(glGenFramebuffers)          \
    X(glGenVertexArrays)          \
    X(glGenerateMipmap)           \
    X(glGetProgramInfoLog)        \
    X(glGetProgramiv)             \
    X(glGetShaderInfoLog)         \
    X(glGetShaderiv)              \
    X(glGetUniformLocation)       \
    X(glLinkProgram)              \
    X(glShaderSource)             \
    X(glUniform1i)                \
    X(glUniform1iv)               \
    X(glUniform2f)                \
    X(glUniform4fv)               \
    X(glUseProgram)               \
    X(glVertexAttribPointer)
