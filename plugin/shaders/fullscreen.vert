// One triangle over the whole viewport, corners from the vertex index: (-1,-1), (3,-1), (-1,3).
out vec2 vUV;

void main()
{
    vec2 corner = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    vUV = corner * 0.5 + 0.5;
    gl_Position = vec4(corner, 0.0, 1.0);
}
