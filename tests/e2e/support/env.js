// Names and addresses the suites share with the application and scripts/e2e.

export const productName = 'Quorvantis Oru';
export const appOrigin = 'oru://localhost';
// The application's folder under XDG_DATA_HOME.
export const appIdentifier = 'io.quorvantis.oru';
export const deepLinkScheme = 'quorvantis-oru';
// The Secret Service entry of the session token (attribute "service").
export const credentialService = 'quorvantis-oru';

// The application addresses the platform by name; tests reach its control API directly.
export const platformUrl = 'http://localhost:3000';
export const platformControlUrl = process.env.ORU_E2E_PLATFORM_CONTROL ?? 'http://127.0.0.1:3000/__control';

export const demoUser = 'demo';
export const demoPassword = process.env.ORU_PLATFORM_DEMO_PASSWORD || 'oru-demo';

// Size of the built-in catalogue the interface sends after a login.
export const defaultCatalogueSize = 332;
