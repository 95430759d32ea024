ALTER TABLE "print_paper_settings" ADD COLUMN "brand_color" TEXT NOT NULL DEFAULT '#228be6'; 
