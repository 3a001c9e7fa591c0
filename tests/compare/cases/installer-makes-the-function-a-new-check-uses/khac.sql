/* Create function... */
SET check_function_bodies = false;

SET SEARCH_PATH=public;

CREATE OR REPLACE FUNCTION public.default_name()
 RETURNS text
 LANGUAGE sql
 STABLE
AS $function$ select 'Khách lẻ' $function$;

CREATE OR REPLACE FUNCTION public.name_key(t text)
 RETURNS text
 LANGUAGE sql
 IMMUTABLE
AS $function$ select lower(t) $function$;

CREATE OR REPLACE FUNCTION public.valid_tax_code(code text)
 RETURNS boolean
 LANGUAGE sql
 IMMUTABLE
AS $function$ select code ~ '^[0-9]{10}([0-9]{3})?$' $function$;


ALTER TABLE public.partner ALTER COLUMN name SET DEFAULT public.default_name();

/* Create index... */
CREATE INDEX partner_name_key_ix ON public.partner((public.name_key(name)));


/* Create Check... */
ALTER TABLE public.partner ADD CONSTRAINT partner_tax_code_check CHECK((tax_code IS NULL) OR public.valid_tax_code(tax_code));

