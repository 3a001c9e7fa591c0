create function valid_tax_code(code text) returns boolean language sql immutable as
$$ select code ~ '^[0-9]{10}([0-9]{3})?$' $$;
create function name_key(t text) returns text language sql immutable as $$ select lower(t) $$;
create function default_name() returns text language sql stable as $$ select 'Khách lẻ' $$;
create function unused_helper() returns integer language sql as $$ select 1 $$;
create table partner (id integer primary key, tax_code text, name text not null default default_name(),
    constraint partner_tax_code_check check (tax_code is null or valid_tax_code(tax_code)));
create index partner_name_key_ix on partner (name_key(name));
