#pragma once
// Thrown while a document is read when the device refuses a vertex
// declaration or a shader; the reader drops the technique being read.

class ErrorShaderLoading
{
};

class ErrorVertexShaderLoading : public ErrorShaderLoading
{
};

class ErrorPixelShaderLoading : public ErrorShaderLoading
{
};
