uniform sampler2D uTex;
uniform vec2 uMaxUV;   // used part of a host texture larger than its picture
uniform float uMode;   // 0 copy, 1 transparent, 2 black

in vec2 vUV;
out vec4 fragColor;

void main()
{
    if (uMode > 1.5)
        fragColor = vec4(0.0, 0.0, 0.0, 1.0);
    else if (uMode > 0.5)
        fragColor = vec4(0.0);
    else
        fragColor = texture(uTex, vUV * uMaxUV);
}
