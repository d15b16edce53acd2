uniform sampler2D uTex;
uniform vec2 uMaxUV;   // used part of a host texture larger than its picture

in vec2 vUV;
out vec4 fragColor;

void main()
{
    fragColor = texture(uTex, vUV * uMaxUV);
}
