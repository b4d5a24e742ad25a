// The logo as an SVG data URL: a filled play mark beside a stroked wave, in the brand colour.
const LOGO_SVG =
  '<svg xmlns="http://www.w3.org/2000/svg" width="216" height="133" viewBox="0 0 216 133" fill="none">' +
  '<path d="M18 14.5C18 8.3 24.7 4.5 30 7.7L104 52.6C109.1 55.7 109.1 63.1 104 66.2L30 111.1' +
  'C24.7 114.3 18 110.5 18 104.3Z" fill="#FF4A6A"/>' +
  '<path d="M120 104C132 104 134 30 146 30C158 30 160 104 172 104C184 104 186 30 198 30" ' +
  'stroke="#FF4A6A" stroke-width="5" stroke-linecap="round" stroke-linejoin="round"/>' +
  '<path d="M120 122H198" stroke="#FF4A6A" stroke-width="5" stroke-linecap="round" ' +
  'stroke-linejoin="round"/>' +
  "</svg>";

export const logo_data_url = `data:image/svg+xml,${encodeURIComponent(LOGO_SVG)}`;
