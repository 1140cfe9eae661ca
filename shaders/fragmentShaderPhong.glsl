#version 440 core

// Fragment stage of every program: one fixed point light with diffuse and
// specular terms and distance attenuation, plus an ambient term, all in model
// space and coloured by the diffuse texture. Writes linear colour; the sRGB
// framebuffer does the encoding.
// The light is placed and falls off in the model's scene frame (`sceneFrame`:
// xyz its centre, w its unit), so a model of any size and place is lit as a
// model two units across at the origin would be; the default is the identity.
// With `colourByLevel` set (a plain uniform, so each view can set it on its
// program right before drawing) the fragment shows instead the colour of the
// tessellation level in effect, shaded by the light's direction only.

layout(location = 0) in vec3 in_position;
layout(location = 1) in vec3 in_normal;
layout(location = 2) in vec2 in_texCoor;
layout(location = 3) in float in_tessLevel;

layout(location = 0) out vec4 out_color;

//@include shared/transformations.glsl

layout(binding = 0) uniform sampler2D diffuseMap;
layout(binding = 1) uniform sampler2D specularMap;
layout(binding = 2) uniform sampler2D normalMap;

uniform vec3 specColor = vec3(1.0);
uniform bool colourByLevel = false;
uniform vec4 sceneFrame = vec4(0.0, 0.0, 0.0, 1.0);

//@include shared/levelColour.glsl

struct Light {
    vec3 position;
    vec3 lightColor;
    float constant;
    float linear;
    float quadratic;
};

const Light light1 = Light(vec3(1.0, 2.0, 1.0), vec3(0.5, 0.3, 0.1), 1.0, 0.1, 0.1);

const float ambientFactor = 0.1;
const float specularStrength = 0.5;
const float specularShininess = 32.0;

vec3 CalcDiffuse(Light light, vec3 N, vec3 L, vec3 objectColor) {
    return objectColor * light.lightColor * max(dot(N, L), 0.0);
}

vec3 CalcSpecular(Light light, vec3 V, vec3 R, vec3 highlightColor, float shininess, float strength) {
    return light.lightColor * pow(max(dot(V, R), 0.0), shininess) * strength * highlightColor;
}

vec3 lightPosition(Light light) { return sceneFrame.xyz + sceneFrame.w * light.position; }

// The light's constant term is the numerator of the attenuation; the
// denominator starts at a fixed 1. Distances count in units of the frame.
vec3 CalcPointLight(Light light, vec3 N, vec3 P, vec3 V, vec3 highlightColor, vec3 objectColor,
                    float shininess, float strength) {
    vec3 L = normalize(lightPosition(light) - P);
    vec3 R = reflect(-L, N);
    vec3 diffuse = CalcDiffuse(light, N, L, objectColor);
    vec3 specular = CalcSpecular(light, V, R, highlightColor, shininess, strength);
    float d = length(lightPosition(light) - P) / sceneFrame.w;
    float attenuation = light.constant / (1.0 + light.linear * d + light.quadratic * d * d);
    return attenuation * (diffuse + specular);
}

void main() {
    vec3 objectColor = texture(diffuseMap, in_texCoor).rgb;
    vec3 ambient = ambientFactor * objectColor;

    vec3 N = normalize(in_normal);
    vec3 V = normalize(position - in_position);

    vec3 lit = CalcPointLight(light1, N, in_position, V, specColor, objectColor, specularShininess,
                              specularStrength);

    vec3 colour = lit + ambient;
    if (colourByLevel) {
        float facing = max(dot(N, normalize(lightPosition(light1) - in_position)), 0.0);
        colour = levelColour(in_tessLevel) * (0.3 + 0.7 * facing);
    }
    out_color = vec4(colour, 1.0);
}
